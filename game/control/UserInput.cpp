#include "game/control/UserInput.h"

#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/math/Math.h"
#include "game/core/Character.h"

namespace fb {

void UserInput::Update() {
  if (Input::GetMouseButtonDown(0)) mouseStartPositionMouse = Input::mousePosition();
  if (Input::GetMouseButton(0)) ApplyForward(Input::mousePosition(), mouseStartPositionMouse);
  if (Input::GetMouseButtonUp(0) && character) character->StopMove();
}

void UserInput::ApplyForward(const glm::vec3& pos, const glm::vec3& startPos) {
  const glm::vec3 direction = math::Normalized(pos - startPos);
  // Fixed screen-to-world mapping: screen up is world +z whatever the camera does.
  if (character) character->ApplyInput(glm::vec3(direction.x, 0.0f, direction.y));
}

}  // namespace fb

#include "game/online/SeatInput.h"

#include "game/core/Character.h"

namespace fb::online {

void SeatInput::Update() {
  if (!character) return;
  glm::vec2 d = _steer.Direction();
  character->ApplyInput(glm::vec3(d.x, 0.0f, d.y));
}

}  // namespace fb::online

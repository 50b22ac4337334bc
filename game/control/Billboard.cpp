#include "game/control/Billboard.h"

#include "engine/camera/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/math/Math.h"
#include "engine/time/Time.h"

namespace fb {

void Billboard::Start() { cam = Camera::main(); }

void Billboard::Update() {
  // Only what is drawn turns: a headless match never looks at the sign.
  if (!Time::frameDrawn || !cam) return;
  const glm::vec3 toCamera = cam->transform().position() - transform().position();
  // A camera standing on the sign gives no direction to face: keep the last facing rather than
  // snapping to the default one.
  if (glm::length(toCamera) <= math::kNormalizeEpsilon) return;
  transform().SetRotation(math::LookRotation(toCamera, glm::vec3(0.0f, 1.0f, 0.0f)));
}

}  // namespace fb

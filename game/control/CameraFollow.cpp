#include "game/control/CameraFollow.h"

#include "engine/core/GameObject.h"
#include "engine/math/Math.h"
#include "engine/time/Time.h"

namespace fb {

void CameraFollow::Awake() { instance = this; }

void CameraFollow::SetTarget(GameObject* newTarget) { target = newTarget; }

void CameraFollow::LateUpdate() {
  if (target) Adapt();
}

void CameraFollow::Adapt() {
  if (!target) return;
  const glm::vec3 current = transform().position();
  glm::vec3 desired = target->transform().position() + offset;
  if (!updateY) desired.y = current.y;
  if (!updateZ) desired.z = current.z;
  const glm::vec3 next =
      lerpOn ? current + (desired - current) * glm::clamp(Time::deltaTime * lerpSpeed, 0.0f, 1.0f)
             : desired;
  transform().SetPositionAndRotation(next, math::Euler(rotation));
}

}  // namespace fb

#include "game/control/CameraFollow.h"

#include "engine/camera/Camera.h"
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
  const glm::vec3 targetPosition = target->transform().position();
  glm::vec3 desired = targetPosition + offset;
  if (!updateY) desired.y = current.y;
  if (!updateZ) desired.z = current.z;
  glm::quat orientation;
  // Fitted to the screen's shape: only where the camera looks from, never what the match does.
  if (framing) {
    Camera* camera = GetComponent<Camera>();
    const CameraFraming::View view =
        framing->Frame(camera ? camera->aspect() : 16.0f / 9.0f, rotation, desired, targetPosition);
    if (camera) camera->fieldOfView = view.fieldOfView;
    desired = view.position;
    orientation = view.rotation;
  } else {
    orientation = math::Euler(rotation);
  }
  const glm::vec3 next =
      lerpOn ? current + (desired - current) * glm::clamp(Time::deltaTime * lerpSpeed, 0.0f, 1.0f)
             : desired;
  transform().SetPositionAndRotation(next, orientation);
}

}  // namespace fb

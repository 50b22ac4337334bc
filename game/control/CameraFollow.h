#pragma once
// CameraFollow: keeps the camera at a fixed offset from its target with a fixed orientation,
// after all frame updates, optionally smoothed and optionally ignoring the target's y or z.
// With a CameraFraming (`framing`) the offset, the orientation and the field of view are fitted
// to the screen's shape first, and the camera stops at the field's edge (CameraFraming.h).
#include <glm/glm.hpp>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "game/control/CameraFraming.h"

namespace fb {

class CameraFollow : public Behaviour {
 public:
  Ref<GameObject> target;                    // none: the camera stays put
  glm::vec3 offset{0.0f};                    // added to the target's position
  glm::vec3 rotation{0.0f};                  // Euler angles, degrees
  bool updateY = true;                       // follow the target's height
  bool updateZ = false;                      // follow the target along z
  bool lerpOn = false;                       // smooth instead of jumping
  float lerpSpeed = 10.0f;                   // per second
  Ref<CameraFraming> framing;                // none: the offset and orientation as they are
  static inline Ref<CameraFollow> instance;  // set when the component wakes

  void SetTarget(GameObject* newTarget);
  // One follow step; does nothing without a target.
  void Adapt();

  void Awake();
  void LateUpdate();
};

}  // namespace fb

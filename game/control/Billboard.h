#pragma once
// Billboard: turns its object's forward axis toward the main camera in every drawn frame (a
// frame that is not drawn leaves it as it was; the next drawn one turns it from where the camera
// is then).
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

namespace fb {

class Camera;

class Billboard : public Behaviour {
 public:
  Ref<Camera> cam;  // the main camera, taken at start

  void Start();
  void Update();
};

}  // namespace fb

#pragma once
// Billboard: turns its object's forward axis toward the main camera every frame.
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

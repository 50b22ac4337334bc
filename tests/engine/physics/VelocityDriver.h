#pragma once
// A stand-in for the characters' steering: at every physics step it replaces the horizontal
// velocity of its object's body and leaves the vertical part to the world.
#include <glm/glm.hpp>

#include "engine/core/GameObject.h"
#include "engine/physics/RigidBody.h"
#include "engine/serial/Registry.h"

namespace fbtest {

class VelocityDriver : public fb::Behaviour {
 public:
  glm::vec3 velocity{0.0f};  // only x and z are used

  void FixedUpdate() {
    if (auto* rb = GetComponent<fb::RigidBody>())
      rb->SetVelocity({velocity.x, rb->velocity().y, velocity.z});
  }

  static void Register() {
    fb::Register<VelocityDriver>("TestVelocityDriver").Field("velocity", &VelocityDriver::velocity);
  }
};

}  // namespace fbtest

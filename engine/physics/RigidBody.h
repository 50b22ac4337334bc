#pragma once
// RigidBody: a dynamic (or kinematic) Bullet body driven by the fixed step.
//
// The body takes the shape of the colliders on its own object. Moving the transform by hand
// (spawning, caging) teleports the body at the next fixed step; after each step the body's pose
// flows back to the transform. A kinematic body is not moved by gravity or contacts.
#include <glm/glm.hpp>

#include "engine/core/Behaviour.h"

namespace fb {

class RigidBody : public Behaviour {
 public:
  float mass = 1.0f;
  float drag = 0.0f;
  bool useGravity = true;
  bool freezeRotation = false;  // no rotation from contacts (characters stay upright)

  bool isKinematic() const { return _kinematic; }
  void SetKinematic(bool on);
  glm::vec3 velocity() const;
  void SetVelocity(const glm::vec3& v);

  // Field storage (read by the loader); use the accessors above.
  bool _kinematic = false;
  glm::vec3 _velocity{0.0f};
  void* _handle = nullptr;  // engine-private body
};

}  // namespace fb

#pragma once
// BodyHandles: the Bullet object behind a RigidBody or a Collider while it is in the world, and
// what a body keeps while it is out of it. The physics world's own (an internal/ header):
// RigidBody and Collider keep these members private, so nothing above the engine reaches
// Bullet through a component.
#include <glm/glm.hpp>

#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"

namespace fb {

class BodyHandles {
 public:
  // The btRigidBody of a body in the world; null while it is out of it.
  static void*& Of(RigidBody& rb) { return rb._handle; }
  static const void* Of(const RigidBody& rb) { return rb._handle; }
  // The Bullet object that holds a collider's shape (its own, or its body's); null while out.
  static void*& Of(Collider& c) { return c._handle; }
  // The velocity a body takes into the world, and keeps from it when it leaves.
  static glm::vec3& KeptVelocity(RigidBody& rb) { return rb._velocity; }
  // The scene file's "isKinematic", read straight into the switch (SetKinematic at run time).
  static constexpr bool RigidBody::*kKinematicField = &RigidBody::_kinematic;
};

}  // namespace fb

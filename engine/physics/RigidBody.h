#pragma once
// RigidBody: a dynamic (or kinematic) Bullet body driven by the fixed step.
//
// The body takes the shape of the colliders on its own object and of those below it on objects
// without a RigidBody of their own (several make one compound; triggers stay apart).
// Moving the transform by hand (spawning, caging), or moving or turning a parent it hangs
// under, teleports the body at the next fixed step, keeping its velocity; after each step the
// body's pose flows back to the transform. With frozen rotation the transform's rotation stays
// the game's to set: it is pushed to the body and never written back. A kinematic body is not moved
// by gravity or contacts; it follows its transform at every fixed step. Settings changed at run
// time take effect at the next step.
#include <glm/glm.hpp>

#include "engine/core/Behaviour.h"

namespace fb {

class RigidBody : public Behaviour {
 public:
  float mass = 1.0f;      // kg [Limit: > 0; smaller values are raised to 0.0001]
  float drag = 0.0f;      // per second: without contacts the speed decays as e^(-drag t) [>= 0]
  float friction = 0.5f;  // Coulomb friction against whatever it touches [>= 0]
  bool useGravity = true;
  bool freezeRotation = false;  // no rotation from contacts (characters stay upright)

  bool isKinematic() const { return _kinematic; }
  // Switches kinematic on or off; a real switch also zeroes the velocity.
  void SetKinematic(bool on);
  // Linear velocity in units per second.
  glm::vec3 velocity() const;
  // Replaces the linear velocity (wakes the body). Ignored by a kinematic body.
  void SetVelocity(const glm::vec3& v);

  void OnEnable();
  void OnDisable();

 private:
  // The physics world's side of the body (engine/physics/internal/BodyHandles.h).
  friend class BodyHandles;
  bool _kinematic = false;    // the scene file's isKinematic
  glm::vec3 _velocity{0.0f};  // the velocity while the body is out of the world
  void* _handle = nullptr;    // the btRigidBody while the body is in the world
};

}  // namespace fb

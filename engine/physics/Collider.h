#pragma once
// Colliders (Bullet shapes). A collider on an object with a RigidBody is part of that body, and
// so is one on an object below it that has no RigidBody of its own (the nearest body above
// takes it; it moves with the body, and where it moves within the body it follows at the next
// fixed step). Any other collider is static: it stays where its transform puts it (moving the
// transform or a parent by hand moves it at the next fixed step). Triggers are never part of a
// body: they follow their transforms on their own. A body's parts share the body's layer.
// Which body takes a collider is settled when either enters the world (wakes, is switched on);
// re-parenting an object later does not hand its colliders to another body.
// `enabled` (the component switch) takes the shape out of the world while off, so neither
// contacts nor ray tests see it.
// Layers: the object's layer; the scene's "physics" settings give the collision matrix.
// Sizes are read, with the object's scale, when the collider enters the world. A static
// collider's `center` is applied at the next fixed step after its object (or one above it)
// moves, its layer changes, or an edit of any collider is validated (OnValidate, which the
// inspector's field edits call); code that changes `center` alone calls OnValidate after it.
#include <cstdint>

#include <glm/glm.hpp>

#include "engine/core/Behaviour.h"

namespace fb {

class Collider : public Behaviour {
 public:
  bool isTrigger = false;  // reported to ray tests only, never pushes
  glm::vec3 center{0.0f};  // offset in the object's local frame

  void OnEnable();
  void OnDisable();
  void OnValidate() { ++_edits; }

 protected:
  // Only the concrete shapes below are components.
  Collider() = default;

 private:
  // The Bullet object that holds the shape while it is in the world
  // (engine/physics/internal/BodyHandles.h).
  friend class BodyHandles;
  void* _handle = nullptr;
  // Bumped by every OnValidate of any collider: unchanged means no collider was edited (the
  // physics world re-checks its static colliders only then).
  friend class PhysicsWorld;
  static uint64_t edits() { return _edits; }
  static inline uint64_t _edits = 0;
};

class BoxCollider : public Collider {
 public:
  glm::vec3 size{1.0f};  // full extents in local units
  // A ground that nothing leaves: a static box (no body, not a trigger) with this set collides
  // as the endless plane of its top face, which Bullet tests against a resting character far
  // more cheaply than the box. Ray tests see the same plane. Ignored on a body's part and on a
  // trigger; the navigation mesh still takes the box.
  bool plane = false;
};

// Upright capsule (along local y).
class CapsuleCollider : public Collider {
 public:
  float radius = 0.5f;
  float height = 2.0f;  // total height, caps included; less than 2 x radius gives a sphere
};

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;
};

}  // namespace fb

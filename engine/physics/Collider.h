#pragma once
// Colliders (Bullet shapes). A collider on an object without a RigidBody is static.
// `enabled` (the component switch) takes the shape out of the world while off.
// Layers: the object's layer; the scene's "physics" settings give the collision matrix.
#include <glm/glm.hpp>

#include "engine/core/Behaviour.h"

namespace fb {

class Collider : public Behaviour {
 public:
  bool isTrigger = false;     // reported to ray tests only, never pushes
  glm::vec3 center{0.0f};     // offset in the object's local frame
  // Engine-private handle of the shape in the physics world.
  void* _handle = nullptr;
};

class BoxCollider : public Collider {
 public:
  glm::vec3 size{1.0f};  // full extents in local units
};

// Upright capsule (along local y).
class CapsuleCollider : public Collider {
 public:
  float radius = 0.5f;
  float height = 2.0f;  // total height, caps included
};

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;
};

}  // namespace fb

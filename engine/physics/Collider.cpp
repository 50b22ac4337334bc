/*
 * Puts a collider into its scene's physics world while enabled.
 */
#include "engine/physics/Collider.h"

#include "engine/core/GameObject.h"
#include "engine/physics/PhysicsWorld.h"

namespace fb {

void Collider::OnEnable() {
  if (PhysicsWorld* w = PhysicsWorld::Of(*scene(), true)) w->AddCollider(*this);
}

void Collider::OnDisable() {
  if (PhysicsWorld* w = PhysicsWorld::Of(*scene())) w->RemoveCollider(*this);
  // Needed when the scene has no world, since RemoveCollider then never runs.
  _handle = nullptr;
}

}  // namespace fb

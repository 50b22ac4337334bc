/*
 * Looks up the active scene's physics world anew on every call, so nothing is cached across scene
 * changes.
 */
#include "engine/physics/Physics.h"

#include "engine/physics/PhysicsWorld.h"
#include "engine/runtime/SceneManager.h"

namespace fb {

bool Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                      RaycastHit* hit, unsigned layerMask, const RigidBody* caster) {
  Scene* s = SceneManager::active();
  PhysicsWorld* w = s ? PhysicsWorld::Of(*s) : nullptr;
  // With no scene or world this is a miss, and `hit` is left unwritten.
  return w && w->Raycast(origin, direction, maxDistance, hit, layerMask, caster);
}

glm::vec3 Physics::gravity() {
  Scene* s = SceneManager::active();
  PhysicsWorld* w = s ? PhysicsWorld::Of(*s) : nullptr;
  // Without a world, callers still get a downward pull, not zero.
  return w ? w->gravity() : glm::vec3(0.0f, -9.81f, 0.0f);
}

}  // namespace fb

#include "engine/physics/RigidBody.h"

#include <btBulletDynamicsCommon.h>

#include "engine/core/GameObject.h"
#include "engine/physics/PhysicsWorld.h"

namespace fb {

namespace {
btRigidBody* Body(void* handle) { return static_cast<btRigidBody*>(handle); }
}  // namespace

void RigidBody::OnEnable() {
  if (PhysicsWorld* w = PhysicsWorld::Of(*scene(), true)) w->AddBody(*this);
}

void RigidBody::OnDisable() {
  if (PhysicsWorld* w = PhysicsWorld::Of(*scene())) w->RemoveBody(*this);
  _handle = nullptr;
}

void RigidBody::SetKinematic(bool on) {
  if (_kinematic == on) return;
  _kinematic = on;
  _velocity = glm::vec3(0.0f);
  if (!_handle) return;
  if (PhysicsWorld* w = PhysicsWorld::Of(*scene())) w->KinematicChanged(*this);
}

glm::vec3 RigidBody::velocity() const {
  if (!_handle) return _velocity;
  const btVector3& v = Body(_handle)->getLinearVelocity();
  return {v.x(), v.y(), v.z()};
}

void RigidBody::SetVelocity(const glm::vec3& v) {
  if (_kinematic) return;
  _velocity = v;
  if (!_handle) return;
  Body(_handle)->setLinearVelocity(btVector3(v.x, v.y, v.z));
  Body(_handle)->activate(true);
}

}  // namespace fb

#include "engine/physics/PhysicsTypes.h"

#include <memory>

#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/internal/BodyHandles.h"
#include "engine/serial/Registry.h"

namespace fb {

void RegisterPhysicsTypes() {
  Register<Collider>("Collider")
      .Field("isTrigger", &Collider::isTrigger)
      .Tooltip("Seen by ray tests only; never pushes")
      .Field("center", &Collider::center)
      .Tooltip("Offset in the object's local frame");
  Register<BoxCollider>("BoxCollider")
      .Base<Collider>()
      .Field("size", &BoxCollider::size)
      .Tooltip("Full extents")
      .Field("plane", &BoxCollider::plane)
      .Tooltip("Static ground: collides as the endless plane of its top face");
  Register<CapsuleCollider>("CapsuleCollider")
      .Base<Collider>()
      .Field("radius", &CapsuleCollider::radius)
      .Range(0, 10)
      .Field("height", &CapsuleCollider::height)
      .Range(0, 20)
      .Tooltip("Total height, caps included");
  Register<SphereCollider>("SphereCollider")
      .Base<Collider>()
      .Field("radius", &SphereCollider::radius)
      .Range(0, 10);
  Register<RigidBody>("RigidBody")
      .Field("mass", &RigidBody::mass)
      .Range(0.0001f, 1000)
      .Field("drag", &RigidBody::drag)
      .Range(0, 10)
      .Tooltip("Speed decays as e^(-drag t) without contacts")
      .Field("friction", &RigidBody::friction)
      .Range(0, 2)
      .Field("useGravity", &RigidBody::useGravity)
      .Field("freezeRotation", &RigidBody::freezeRotation)
      .Tooltip("No rotation from contacts; the transform's rotation is the game's")
      .Field("isKinematic", BodyHandles::kKinematicField);
  RegisterSceneSystem(PhysicsWorld::kSettingsKey, []() -> std::unique_ptr<SceneSystem> {
    return std::make_unique<PhysicsWorld>();
  });
}

}  // namespace fb

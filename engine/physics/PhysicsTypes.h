#pragma once
// Registers the physics service: the colliders, RigidBody and the "physics" scene system.
// Listed in engine/core/EngineServices.cpp.
namespace fb {
void RegisterPhysicsTypes();
}

#pragma once
// Registers the physics service: the colliders, RigidBody and the "physics" scene system.
// Listed in engine/EngineTypes.cpp.
namespace fb {
void RegisterPhysicsTypes();
}

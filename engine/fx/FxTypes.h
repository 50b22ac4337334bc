#pragma once
// Registers the particle service: ParticleSystem. Listed in engine/EngineTypes.cpp.
namespace fb {
void RegisterFxTypes();
}

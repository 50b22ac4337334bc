#pragma once
// Registers the animation service: Animator. Listed in engine/EngineTypes.cpp.
namespace fb {
void RegisterAnimTypes();
}

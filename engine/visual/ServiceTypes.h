#pragma once
// Registers the component types of the animation, particle, camera, UI and visual services
// (listed in engine/core/EngineServices.cpp).
namespace fb {
void RegisterServiceTypes();
}

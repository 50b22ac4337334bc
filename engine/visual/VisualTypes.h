#pragma once
// Registers what the renderer draws: LightShafts, MeshRenderer, Light. Listed in
// engine/EngineTypes.cpp.
namespace fb {
void RegisterVisualTypes();
}

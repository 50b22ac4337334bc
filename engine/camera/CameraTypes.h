#pragma once
// Registers the camera service: Camera. Listed in engine/EngineTypes.cpp.
namespace fb {
void RegisterCameraTypes();
}

#pragma once
// Registers the engine's own component types and scene systems: the one start-up list of the
// headless engine, one line per service folder (engine/EngineTypes.cpp). Call once at
// start-up, before any scene is loaded (the app and the test mains do); later calls do nothing.
namespace fb {
void RegisterEngineTypes();
}

#pragma once
// Registers the engine's own component types and scene systems. Call once at start-up, before
// any scene is loaded (the app and the test main do).
namespace fb {
void RegisterEngineTypes();
}

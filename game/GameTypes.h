#pragma once
// Registers every component type of the game. Call once at start-up, after RegisterEngineTypes.
namespace fb {
void RegisterGameTypes();
}

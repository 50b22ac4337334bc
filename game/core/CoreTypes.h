#pragma once
// Registers the component types of the match core (characters, the match controller,
// difficulty, spawning, generators' placement, the maniac, cages). Listed in
// game/GameRegistrations.cpp.
namespace fb {
void RegisterCoreTypes();
}

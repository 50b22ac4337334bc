#pragma once
// Each subsystem of the game has one registration function for its component types; they are
// listed in game/GameRegistrations.cpp.
#include <vector>

namespace fb {
using GameRegisterFn = void (*)();
const std::vector<GameRegisterFn>& GameRegistrations();
}  // namespace fb

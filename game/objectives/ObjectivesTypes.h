#pragma once
// Registers the objectives: Generator, Goal, GoalManager. Listed in game/GameRegistrations.cpp.
namespace fb {
void RegisterObjectivesTypes();
}

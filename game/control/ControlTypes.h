#pragma once
// Registers the player's control and the cameras: UserInput, CameraFollow, Observer, Billboard.
// Listed in game/GameRegistrations.cpp.
namespace fb {
void RegisterControlTypes();
}

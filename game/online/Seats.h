#pragma once
// Seats: who plays each character of an online match. Seat 0 is the maniac, seats 1 to 4 the
// kids in the controller's order. A seat a person holds is steered by its SeatInput; every other
// seat is a computer player, the same AI as in a single-player match. The rules stay the game's:
// nothing here decides a catch, a repair or an escape.
#include <array>

#include "game/online/SeatInput.h"

namespace fb {
class GameController;
}

namespace fb::online {

constexpr int kSeats = 5;
constexpr int kManiacSeat = 0;

// Registers SeatInput with the component registry (after the game's types).
void RegisterOnlineTypes();

// The side the controller starts the match on: the maniac's when a person holds it (so that the
// kids all start as computer players), else a kid's.
bool StartsAsManiac(const std::array<bool, kSeats>& human);

// Call in the frame after GameController::StartGame(StartsAsManiac(human)) (its removals of the
// player's AI are done by then). Gives every human seat's character a SeatInput in place of its AI
// or the pointer's UserInput, and the controller's own character an AI when nobody holds its seat.
// Returns each seat's SeatInput, nullptr for a computer seat or a character the map lacks.
std::array<SeatInput*, kSeats> TakeSeats(GameController& gc, const std::array<bool, kSeats>& human);

}  // namespace fb::online

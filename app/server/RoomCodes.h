#pragma once
// The secrets of the rooms: room codes and rejoin tokens, from the kernel's random generator
// (getrandom(2)), never from the game's own seeded one, so that neither can be guessed from
// another code, a match's seed or the server's start time.
#include <cstdint>
#include <optional>
#include <span>

#include "game/online/Lobby.h"

namespace fb::server {

// Fills `out` from the kernel's generator; false when it cannot (no entropy source: the caller
// makes no room rather than a weak code).
bool RandomBytes(std::span<uint8_t> out);

// A code of kRoomCodeLength characters, each 5 random bits (50 bits in all).
std::optional<online::RoomCode> NewRoomCode();
std::optional<online::RejoinToken> NewRejoinToken();

// Compares two tokens in time that does not depend on where they differ.
bool SameToken(const online::RejoinToken& a, const online::RejoinToken& b);

}  // namespace fb::server

#pragma once
// The match a room's worker runs in `fusebox serve`: app/headless/OnlineMatch behind the
// worker's RoomMatch, its results in the lobby's terms.
#include <cstdint>
#include <memory>
#include <string>

#include "app/server/RoomWorker.h"

namespace fb::server {

// Once in the front, before the first room: registers the game's types, silences the game's own
// log (each match is kept as a replay instead), and loads the map once, so that a map that does
// not load stops the server at its start rather than failing every room. False with the reason.
bool PrepareRoomMatches(const std::string& scene, std::string& error);

std::unique_ptr<RoomMatch> OnlineRoomMatch(const MatchSetup& setup, std::string& error);

// The match clock for the wire (SeatResult::matchCentis): the nearest centisecond, moved by one
// or two where that is needed for a seat printing it back as seconds with one decimal (as
// `fusebox run` prints the clock itself, "%.1f" of centis / 100) to read what run reads. 0 for a
// clock of 0 or less, or not a number.
uint32_t MatchCentis(float seconds);

}  // namespace fb::server

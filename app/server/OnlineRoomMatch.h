#pragma once
// The match a room's worker runs in `fusebox serve`: app/headless/OnlineMatch behind the
// worker's RoomMatch, its results in the lobby's terms.
#include <memory>
#include <string>

#include "app/server/RoomWorker.h"

namespace fb::server {

// Once in the front, before the first room: registers the game's types, silences the game's own
// log (each match is kept as a replay instead), and loads the map once, so that a map that does
// not load stops the server at its start rather than failing every room. False with the reason.
bool PrepareRoomMatches(const std::string& scene, std::string& error);

std::unique_ptr<RoomMatch> OnlineRoomMatch(const MatchSetup& setup, std::string& error);

}  // namespace fb::server

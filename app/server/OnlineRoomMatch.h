#pragma once
// The match a room's worker runs in `fusebox serve`: app/headless/OnlineMatch behind the
// worker's RoomMatch, its results in the lobby's terms.
#include <memory>
#include <string>

#include "app/server/RoomWorker.h"

namespace fb::server {

std::unique_ptr<RoomMatch> OnlineRoomMatch(const MatchSetup& setup, std::string& error);

}  // namespace fb::server

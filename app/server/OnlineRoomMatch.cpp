#include "app/server/OnlineRoomMatch.h"

namespace fb::server {

std::unique_ptr<RoomMatch> OnlineRoomMatch(const MatchSetup&, std::string& error) {
  error = "this build plays no online matches yet";
  return nullptr;
}

}  // namespace fb::server

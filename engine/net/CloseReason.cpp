// The close reasons' words, apart from the server: the browser's client (engine/net/web) names
// its ends with them too, and that build has no Beast server.
#include "engine/net/WebSocketServer.h"

namespace fb::net {

const char* ToText(CloseReason reason) {
  switch (reason) {
    case CloseReason::ClosedByPeer: return "closed by peer";
    case CloseReason::Failed: return "failed";
    case CloseReason::TooBig: return "message too big";
    case CloseReason::TextMessage: return "text message";
    case CloseReason::Flooding: return "too many messages";
    case CloseReason::SlowReader: return "not reading";
    case CloseReason::Dropped: return "dropped";
  }
  return "unknown";
}

}  // namespace fb::net

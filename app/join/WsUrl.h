#pragma once
// WsUrl: a WebSocket server's address as `fusebox join` takes it, ws://HOST[:PORT][/PATH].
//
// The address comes from the command line or from a server's answer ("the room is on another
// server"), so it is read strictly: the scheme ws (any case), a host name of letters, digits,
// dots and dashes, an IPv4 address or an IPv6 one in brackets, a port from 1 to 65535 (80 when
// left out) and a path of printable characters without spaces. No user name, no fragment, and
// nothing the parser would have to guess at. wss:// is refused with its own reason: the client
// speaks no TLS.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fb::join {

struct WsUrl {
  std::string host;    // as the resolver takes it: an IPv6 address without its brackets
  uint16_t port = 80;  // [1, 65535]
  std::string target;  // the path and query, starting with '/'
  // The address written back, ws://HOST:PORT/PATH (brackets kept around IPv6).
  std::string ToString() const;
};

// The address, or nothing with the reason in *error (which quotes nothing of the text but the
// scheme, so a hostile server's URL cannot put control characters into a message).
std::optional<WsUrl> ParseWsUrl(std::string_view text, std::string* error = nullptr);

}  // namespace fb::join

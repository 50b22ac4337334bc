#pragma once
// A WebSocket server over Boost.Beast: binary messages in, binary messages out, and nothing a
// client sends trusted past its frame.
//
// How one process holds many rooms. The engine and the game keep process-wide state in
// function-local statics (the log, the pointer input, the shared Random, the clock, the UI
// system, the navigation meshes kept between loads, the AI's path-search budget), and they are
// single-threaded by design; `fusebox sim` already runs its matches in forked processes for that
// reason. So a room's match runs in a worker process of its own, forked from the server once the
// map is loaded (its meshes shared copy-on-write), and talks to the front over a socketpair with
// the same messages the clients send. The front is this server: one thread, one io_context, no
// game state, only sessions and bytes. A per-room context swapped before each tick would reach
// into every one of those statics, and a forgotten one would leak one room's state into another
// with no error; a process boundary cannot leak, a crashed room takes no other room with it, and
// a room's tick can be measured and limited by the operating system.
//
// Beside an HTTP server on the same port (`fusebox serve`): that server reads the request and
// hands an upgrade to this one (WebSocketUpgrade.h), which checks and answers it as its own.
//
// Threads: none of its own. Everything (accepting, reading, the handlers) runs inside Poll() or
// RunFor() on the caller's thread; a handler may call Send() and Drop().
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace fb::net {

using ConnectionId = uint64_t;

// Why a connection ended; names the misbehaviour when the server dropped it.
enum class CloseReason {
  ClosedByPeer,  // a close frame, or the connection went away
  Failed,        // a network error or a timeout (a half-open connection ends here)
  TooBig,        // a message over maxMessageBytes
  TextMessage,   // the protocol is binary: a text frame is a client that speaks something else
  Flooding,      // more messages than maxMessagesPerSecond allows
  SlowReader,    // its unsent backlog passed maxQueuedBytes
  Dropped,       // the program asked (the server's Drop, the client's Close)
};
const char* ToText(CloseReason reason);

struct WebSocketLimits {
  size_t maxMessageBytes = 4096;       // [Limit: > 0] a longer message drops the client
  size_t maxQueuedBytes = 256 * 1024;  // outgoing bytes not yet written before it is dropped
  double maxMessagesPerSecond = 120;   // [Limit: > 0] sustained rate; bursts of one second's worth
  std::chrono::milliseconds handshakeTimeout{10000};  // the upgrade request and the handshake
  std::chrono::milliseconds idleTimeout{30000};  // silence (pings answered count) before a drop
  // Browser origins allowed to open a socket ("http://192.168.1.20:8080"). A request that sends
  // an Origin not allowed is refused with 403. A request with no Origin is no browser (a page
  // cannot leave it out) and is let in.
  std::vector<std::string> allowedOrigins;
  // With it, the server's own origin is allowed too: http:// and the address and port the
  // connection came in on (http://localhost:PORT as well on loopback), that is, the page of the
  // same server however a phone reached it. A host name reaches the list only by allowedOrigins,
  // so that a name that rebinds to this address from another page is still refused. Without it,
  // an empty allowedOrigins allows every origin.
  bool allowOwnOrigin = false;
  // [Limit: > 0] connections open or opening at once; more are refused with 503.
  size_t maxConnections = 256;
};

class WebSocketServer {
 public:
  struct Handlers {
    std::function<void(ConnectionId)> opened;
    std::function<void(ConnectionId, std::span<const uint8_t>)> message;
    // Called once for every opened connection, after which its id is never used again.
    std::function<void(ConnectionId, CloseReason)> closed;
  };

  WebSocketServer(Handlers handlers, WebSocketLimits limits = {});
  ~WebSocketServer();  // closes every connection; no handler runs from it or after it
  WebSocketServer(const WebSocketServer&) = delete;
  WebSocketServer& operator=(const WebSocketServer&) = delete;

  // Listens on address:port for upgrades to `path` (port 0 picks a free one, see Port()).
  // Returns false with a message in *error when the address does not parse or cannot be bound.
  bool Listen(const std::string& address, uint16_t port, const std::string& path,
              std::string* error);
  uint16_t Port() const;

  // Queues one binary message; does nothing for an id that is not open.
  void Send(ConnectionId id, std::span<const uint8_t> bytes);
  // Closes the connection (a policy close frame); the closed handler reports `reason`.
  void Drop(ConnectionId id, CloseReason reason = CloseReason::Dropped);
  size_t OpenConnections() const;
  // The peer's IP address as text ("192.168.1.7", "::1"); "" for an id that is not open.
  std::string RemoteAddress(ConnectionId id) const;

  // Runs whatever is ready without waiting; returns the number of handlers run.
  size_t Poll();
  // Runs for up to `duration`, waiting for work.
  size_t RunFor(std::chrono::milliseconds duration);

  struct Impl;

 private:
  friend struct UpgradeAccess;  // WebSocketUpgrade.h's functions
  std::unique_ptr<Impl> _impl;
};

}  // namespace fb::net

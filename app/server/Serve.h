#pragma once
// `fusebox serve`: the browser build's site over HTTP (Boost.Beast on Asio) and the game's rooms
// over a WebSocket on the same port, until SIGINT or SIGTERM. One thread, one io_context: each
// HTTP connection is read and answered by its own session; a request for the rooms' path is
// handed to the WebSocket server (engine/net) with its socket, which checks it (origin, limits)
// and speaks the lobby's protocol (game/online/Lobby.h) through Rooms; each room's match runs in
// a worker process (RoomWorker.h).
//
// Origins: a page of this same server (however a phone reached it: its address and port) may
// open the rooms' socket, and so may each --allow-origin; any other page gets 403. A request
// without an Origin is no browser (`fusebox join`) and is let in.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/headless/Options.h"
#include "app/server/RoomDirectory.h"
#include "app/server/RoomWorker.h"
#include "app/server/Rooms.h"
#include "engine/net/WebSocketServer.h"

namespace fb::server {

inline constexpr const char* kRoomsPath = "/rooms";

struct ServeSetup {
  std::filesystem::path siteDir;
  std::string bindAddress = "127.0.0.1";
  uint16_t port = 8080;         // 0: any free one
  net::WebSocketLimits socket;  // allowOwnOrigin is set; allowedOrigins are the --allow-origin
  RoomsLimits rooms;
  WorkerOptions worker;
  RoomMatchFactory match;
  // The room directory several servers share (--redis, --public-url); none: this server alone.
  std::optional<RoomDirectorySettings> directory;
  bool logRequests = true;  // one line per request and per room event on standard output
  // How long an HTTP connection may take to send a request, or sit idle between two; a request
  // for the rooms then has the socket's handshakeTimeout to finish its handshake.
  std::chrono::milliseconds httpIdle{30000};
};

class Server {
 public:
  explicit Server(ServeSetup setup);
  ~Server();  // ends every room's worker
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // false with a message when the folder is missing or the address cannot be listened on.
  bool Listen(std::string& error);
  uint16_t Port() const;
  // Runs until Stop() (or a signal, when StopOnSignals was called).
  void Run();
  void RunFor(std::chrono::milliseconds duration);
  void Stop();  // from any thread: Run returns soon after
  void StopOnSignals();

  Rooms& rooms();
  RoomWorkers& workers();
  size_t OpenSockets() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> _impl;
};

// The server's setup from the command line (the match: app/headless/OnlineMatch); false with
// the reason for a flag that does not hold (an --allow-origin that is no origin, --redis
// without --public-url).
bool SetupFromOptions(const app::Options& options, ServeSetup& setup, std::string& error);

// Where a client is sent for a room of another server: the directory's address, with the rooms'
// path when it names none ("ws://10.0.0.3:8080" -> "ws://10.0.0.3:8080/rooms").
std::string RoomsUrl(const std::string& publicUrl);

// Serves options.siteDir on options.bindAddress:options.port. Prints the address it listens on
// (with the real port when --port 0), then one line per request. Returns the exit code: 0 after
// a signal, 1 when the folder is missing or the address cannot be listened on.
int RunServe(const app::Options& options);

// The request target as the log prints it: bytes outside printable ASCII, and the backslash, as
// \xHH, so that no client text can forge a line or steer a terminal.
std::string LogSafe(std::string_view text);

}  // namespace fb::server

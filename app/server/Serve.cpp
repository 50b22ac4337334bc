/*
 * Serves the static site and the rooms' WebSocket from one port on one event loop. A listener
 * accepts connections and gives each to a session, which reads a request, answers it from the site
 * and reads the next, or gives its socket away when the path is the rooms' one. The server's inner
 * struct owns the site, sockets, workers and rooms and joins them by callbacks that capture its
 * address, while a repeating timer drives their periodic work. Options are turned into a setup
 * first, then the server listens, then it runs until stopped.
 */
#include "app/server/Serve.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "app/server/OnlineRoomMatch.h"
#include "app/server/StaticSite.h"
#include "engine/net/WebSocketUpgrade.h"

namespace fb::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Limits for what a browser on the other end may hold: a request's header and how many
// connections are open (how long one may sit idle is ServeSetup::httpIdle).
constexpr std::uint32_t kHeaderLimit = 16 * 1024;
constexpr int kMaxConnections = 256;

// Counts live Session objects through their constructor and destructor; the listener compares it
// with kMaxConnections. A socket handed to the rooms leaves this count when its session ends and
// falls under the WebSocket limits instead.
std::atomic<int> g_connections{0};

// What an HTTP session needs of the server around it.
struct Front {
  // Held by reference, so the site and the socket server must stay alive as long as a session can
  // still use them.
  const StaticSite& site;
  net::WebSocketServer& sockets;
  bool log = true;
  std::chrono::milliseconds idle{30000};
};

// The coding brings its own leading space only when there is one, so a line reads "GET /app.js 200
// br 5120" or "GET /app.js 200 5120". Method and target come from the client and go through
// LogSafe, which escapes spaces too and so keeps the fields apart.
void Log(const Front& front, const std::string& method, const std::string& target, int status,
         const std::string& coding, std::uintmax_t bytes) {
  if (!front.log) return;
  std::printf("%s %s %d%s%s %ju\n", LogSafe(method).c_str(), LogSafe(target).c_str(), status,
              coding.empty() ? "" : " ", coding.c_str(), bytes);
  std::fflush(stdout);
}

// Whether the request's path (the target without its query) is the rooms' socket.
bool ForRooms(std::string_view target) {
  // Compares the raw target without %-decoding: "/rooms?x=1" is cut to "/rooms" and matches, while
  // "/rooms/" and "/%72ooms" go to the site.
  return target.substr(0, target.find_first_of("?#")) == kRoomsPath;
}

// One HTTP connection. Nothing owns it: each pending read or write holds a shared_ptr to it in its
// handler, so it is destroyed, and its socket closed, when a handler returns without starting
// another operation.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, const Front& front)
      : _stream(std::move(socket)), _front(front), _site(front.site) {
    ++g_connections;
  }
  ~Session() { --g_connections; }

  void Start() { ReadRequest(); }

 private:
  void ReadRequest() {
    // A Beast parser takes a single message, so each request needs a fresh one. The buffer is kept
    // between requests because it may already hold the start of the next.
    _parser.emplace();
    _parser->header_limit(kHeaderLimit);
    // The site takes no request bodies: an announced body fails the read.
    _parser->body_limit(0);
    // One deadline for the whole read, the wait for the first byte included; bytes that trickle in
    // do not extend it.
    _stream.expires_after(_front.idle);
    http::async_read(
        _stream, _buffer, *_parser,
        [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
  }

  void OnRead(beast::error_code ec) {
    // The connection ended with no request to answer: closed by the peer between requests, timed
    // out, reset or cancelled. Nothing is sent or logged.
    if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
        ec == asio::error::connection_reset || ec == asio::error::operation_aborted)
      return Close();
    if (ec) {
      // A request that does not parse, or is too large: said once, then the connection ends.
      http::response<http::string_body> res{http::status::bad_request, 11};
      res.set(http::field::content_type, "text/plain; charset=utf-8");
      res.set(http::field::connection, "close");
      res.body() = std::string("bad request: ") + ec.message() + "\n";
      res.prepare_payload();
      // Logged before Send, which moves the response and its body away. The dashes stand in for a
      // method and target that were never fully parsed.
      Log(_front, "-", "-", 400, "", res.body().size());
      return Send(std::move(res), false);
    }
    Dispatch(_parser->release());
  }

  // One request, by path: the rooms' socket, else the static site.
  void Dispatch(http::request<http::empty_body> req) {
    const std::string method(req.method_string());
    const std::string target(req.target());
    if (ForRooms(target)) {
      // The WebSocket side answers it (the handshake, or why not) and keeps the socket.
      if (_front.log) {
        std::printf("%s %s to the rooms\n", LogSafe(method).c_str(), LogSafe(target).c_str());
        std::fflush(stdout);
      }
      // The socket leaves the stream here, so this session must not read or write again. Returning
      // without a new operation ends the session while the connection lives on.
      net::HandOver(_front.sockets, _stream.release_socket(), std::move(req));
      return;
    }
    const bool keepAlive = req.keep_alive();
    // An absent field gives an empty view. The views point into req, which must stay in place
    // until Answer has returned.
    const auto field = [&](http::field f) {
      const auto v = req[f];
      return std::string_view(v.data(), v.size());
    };
    const SiteAnswer a = _site.Answer(method, target, field(http::field::accept_encoding),
                                      field(http::field::if_none_match));
    // Shared by the three kinds of response below, hence the generic parameter. An empty field of
    // the answer leaves its header out.
    auto headers = [&](auto& res) {
      res.set(http::field::server, "fusebox");
      if (!a.contentType.empty()) res.set(http::field::content_type, a.contentType);
      if (!a.cacheControl.empty()) res.set(http::field::cache_control, a.cacheControl);
      if (a.varyOnEncoding) res.set(http::field::vary, "Accept-Encoding");
      if (!a.contentEncoding.empty()) res.set(http::field::content_encoding, a.contentEncoding);
      if (!a.etag.empty()) res.set(http::field::etag, a.etag);
      // The page's files are its own: no other site frames or reads them.
      res.set("X-Content-Type-Options", "nosniff");
      res.keep_alive(keepAlive);
    };
    if (a.status != 200) {
      http::response<http::string_body> res{static_cast<http::status>(a.status), req.version()};
      headers(res);
      if (a.status == 405) res.set(http::field::allow, "GET, HEAD");
      if (!a.notModified && !a.headOnly) res.body() = a.body;
      res.prepare_payload();
      // prepare_payload works from the body, which is empty for a 304, so the length is removed
      // rather than describing the file as having no bytes.
      if (a.notModified) res.content_length(boost::none);
      Log(_front, method, target, a.status, "", res.body().size());
      return Send(std::move(res), keepAlive);
    }
    if (a.headOnly) {
      http::response<http::empty_body> res{http::status::ok, req.version()};
      headers(res);
      res.content_length(a.size);
      Log(_front, method, target, 200, a.contentEncoding, 0);
      return Send(std::move(res), keepAlive);
    }
    http::file_body::value_type body;
    beast::error_code ec;
    // Answer has seen the file, but it may have gone or be unreadable by now, so a failed open
    // becomes a 404.
    body.open(a.file.c_str(), beast::file_mode::scan, ec);
    if (ec) {
      http::response<http::string_body> res{http::status::not_found, req.version()};
      res.set(http::field::content_type, "text/plain; charset=utf-8");
      res.body() = "not found\n";
      res.prepare_payload();
      Log(_front, method, target, 404, "", res.body().size());
      return Send(std::move(res), keepAlive);
    }
    http::response<http::file_body> res{std::piecewise_construct, std::make_tuple(std::move(body)),
                                        std::make_tuple(http::status::ok, req.version())};
    headers(res);
    // Takes the length from the file opened above, not from the size Answer read earlier.
    res.prepare_payload();
    Log(_front, method, target, 200, a.contentEncoding, a.size);
    Send(std::move(res), keepAlive);
  }

  // async_write keeps only a reference to the message, so the response moves into a shared_ptr
  // that the handler holds until the write is done. The next read starts only after that, so the
  // requests of one connection are answered one at a time and in order.
  template <class Body>
  void Send(http::response<Body>&& res, bool keepAlive) {
    auto held = std::make_shared<http::response<Body>>(std::move(res));
    _stream.expires_after(_front.idle);
    http::async_write(_stream, *held,
                      [self = shared_from_this(), held, keepAlive](beast::error_code ec, size_t) {
                        if (ec || !keepAlive) return self->Close();
                        self->ReadRequest();
                      });
  }

  // Ends the sending side only; the socket itself closes with the session. The error is dropped
  // because the socket may already be closed, as after a timeout.
  void Close() {
    beast::error_code ec;
    _stream.socket().shutdown(tcp::socket::shutdown_send, ec);
  }

  beast::tcp_stream _stream;
  beast::flat_buffer _buffer;
  std::optional<http::request_parser<http::empty_body>> _parser;
  const Front& _front;
  const StaticSite& _site;
};

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(asio::io_context& io, tcp::acceptor acceptor, const Front& front)
      : _io(io), _acceptor(std::move(acceptor)), _front(front) {}

  void Accept() {
    // Each accepted socket gets its own strand, so the handlers of one connection cannot overlap
    // even if more threads ran the io_context.
    _acceptor.async_accept(asio::make_strand(_io), [self = shared_from_this()](beast::error_code ec,
                                                                               tcp::socket socket) {
      // Closing the acceptor in Stop completes the pending accept with this error, and returning
      // ends the loop. After other errors accepting goes on.
      if (ec == asio::error::operation_aborted) return;
      if (!ec) {
        // Over the limit the client sees a closed connection, not an HTTP answer: with 255
        // sessions open one more is taken, with 256 it is not.
        if (g_connections.load() >= kMaxConnections) {
          beast::error_code ignored;
          socket.close(ignored);
        } else {
          std::make_shared<Session>(std::move(socket), self->_front)->Start();
        }
      }
      self->Accept();
    });
  }

  void Stop() {
    beast::error_code ec;
    _acceptor.close(ec);
  }

 private:
  asio::io_context& _io;
  tcp::acceptor _acceptor;
  const Front& _front;
};

// The server's start time in UTC ("20270105T053012"): replays of one run share it, so that a
// restart's room count starting again at 1 overwrites nothing.
std::string StartStamp() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  // Writes 15 characters and the terminator, with a resolution of one second.
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &utc);
  return text;
}

}  // namespace

std::string LogSafe(std::string_view text) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // A plain char may be negative for bytes from 0x80 up, which would break the range test and
    // the table index.
    const auto c = static_cast<unsigned char>(ch);
    // The backslash is escaped as well, so an escape in the log cannot be confused with text the
    // client sent. A newline (0x0a) gives digits 0 and 10, written \x0a.
    if (c > 0x20 && c < 0x7f && c != '\\') {
      out += ch;
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Members are built in the order they are declared, and that order matters: io comes from sockets,
// workers needs io, rooms needs the workers' host, and front refers to site and sockets. The
// object must not move, because callbacks and front keep addresses inside it.
struct Server::Impl {
  explicit Impl(ServeSetup s)
      : setup(std::move(s)),
        site(setup.siteDir),
        sockets(SocketHandlers(), SocketLimits(setup.socket)),
        io(net::IoContext(sockets)),
        tick(io),
        workers(io, setup.match, setup.worker),
        rooms(RoomHooks(), workers.Host(), setup.rooms),
        front{site, sockets, setup.logRequests, setup.httpIdle} {
    // Rooms and workers need each other: rooms gets the host when built, and workers learn of
    // rooms only here, once both exist.
    workers.Connect(rooms);
  }

  net::WebSocketServer::Handlers SocketHandlers() {
    return {.opened =
                [this](net::ConnectionId id) {
                  std::string address = sockets.RemoteAddress(id);
                  addresses[id] = address;
                  rooms.Opened(id, address);
                },
            .message = [this](net::ConnectionId id,
                              std::span<const uint8_t> bytes) { rooms.Message(id, bytes); },
            .closed =
                [this](net::ConnectionId id, net::CloseReason reason) {
                  // Connections the peer closed itself are not logged. This has to run before the
                  // erase below, or Address would return "?".
                  if (setup.logRequests && reason != net::CloseReason::ClosedByPeer) {
                    std::printf("rooms: connection %llu from %s ended: %s\n",
                                static_cast<unsigned long long>(id), LogSafe(Address(id)).c_str(),
                                net::ToText(reason));
                    std::fflush(stdout);
                  }
                  addresses.erase(id);
                  rooms.Closed(id);
                }};
  }

  // Overrides two limits in a copy of the setup's: whatever the caller set, the server's own
  // origin is allowed and the message size is the online protocol's.
  static net::WebSocketLimits SocketLimits(net::WebSocketLimits l) {
    l.allowOwnOrigin = true;
    l.maxMessageBytes = online::kMaxMessageBytes;
    return l;
  }

  std::string Address(net::ConnectionId id) const {
    auto it = addresses.find(id);
    return it == addresses.end() ? std::string("?") : it->second;
  }

  // The way Rooms reaches the sockets and the directory. The hooks test directory when called, not
  // when built, because Listen creates it later; without one, no room is found elsewhere and
  // claiming a code succeeds.
  Rooms::Hooks RoomHooks() {
    Rooms::Hooks h;
    h.send = [this](net::ConnectionId id, std::span<const uint8_t> b) { sockets.Send(id, b); };
    h.drop = [this](net::ConnectionId id) { sockets.Drop(id); };
    h.elsewhere = [this](const online::RoomCode& code) -> std::optional<std::string> {
      if (!directory) return std::nullopt;
      auto url = directory->Lookup(online::ToString(code));
      if (!url) return std::nullopt;
      return RoomsUrl(*url);
    };
    h.claim = [this](const online::RoomCode& code) {
      if (!directory) return true;
      auto claim = directory->ClaimCode(online::ToString(code));
      // An Offline directory does not stop a room from being made; other results refuse the code.
      return claim == RoomDirectory::Claim::Claimed || claim == RoomDirectory::Claim::Offline;
    };
    h.roomOpened = [this](const online::RoomCode& code) { RoomLog("room %s made", code); };
    h.roomClosed = [this](const online::RoomCode& code) {
      RoomLog("room %s closed", code);
      if (directory) directory->ReleaseCode(online::ToString(code));
    };
    return h;
  }

  // The format goes straight to printf, so it must be a literal with exactly one %s.
  void RoomLog(const char* format, const online::RoomCode& code) {
    if (!setup.logRequests) return;
    std::printf("rooms: ");
    std::printf(format, online::ToString(code).c_str());
    std::printf("\n");
    std::fflush(stdout);
  }

  // A one-shot timer that re-arms itself after the work, so ticks are at least 250 ms apart and do
  // not overlap. A cancelled wait arrives with an error and ends the chain.
  void Tick() {
    tick.expires_after(std::chrono::milliseconds(250));
    tick.async_wait([this](boost::system::error_code ec) {
      if (ec) return;
      rooms.Tick();
      workers.Tick();
      if (directory) directory->Tick();
      Tick();
    });
  }

  ServeSetup setup;
  StaticSite site;
  net::WebSocketServer sockets;
  asio::io_context& io;
  asio::steady_timer tick;
  RoomWorkers workers;
  Rooms rooms;
  Front front;
  std::map<net::ConnectionId, std::string> addresses;
  std::unique_ptr<RoomDirectory> directory;
  std::shared_ptr<Listener> listener;
  std::optional<asio::signal_set> signals;
  unsigned short port = 0;
};

Server::Server(ServeSetup setup) : _impl(std::make_unique<Impl>(std::move(setup))) {}

Server::~Server() {
  if (_impl->listener) _impl->listener->Stop();
}

bool Server::Listen(std::string& error) {
  Impl& m = *_impl;
  if (!m.site.ok()) {
    error = "no folder " + m.setup.siteDir.string() + " (build the web preset, or say --dir)";
    return false;
  }
  beast::error_code ec;
  // Takes a literal address only, so "localhost" fails. RunServe recognises the message below by
  // its leading "--bind", so that wording decides the exit code.
  const asio::ip::address address = asio::ip::make_address(m.setup.bindAddress, ec);
  if (ec) {
    error = "--bind takes an IP address, not \"" + m.setup.bindAddress + "\"";
    return false;
  }
  tcp::acceptor acceptor(m.io);
  const tcp::endpoint endpoint(address, m.setup.port);
  acceptor.open(endpoint.protocol(), ec);
  // Each step runs only if the one before succeeded, so ec keeps the first failure. Address reuse
  // lets a restarted server bind while old connections are still in TIME_WAIT.
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    error = "cannot listen on " + m.setup.bindAddress + " port " + std::to_string(m.setup.port) +
            ": " + ec.message();
    return false;
  }
  // Read back from the socket, because with port 0 the system has chosen one.
  m.port = acceptor.local_endpoint().port();
  if (m.setup.directory)
    m.directory = std::make_unique<RoomDirectory>(*m.setup.directory, [](const std::string& line) {
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);
    });
  m.listener = std::make_shared<Listener>(m.io, std::move(acceptor), m.front);
  m.listener->Accept();
  m.Tick();
  return true;
}

uint16_t Server::Port() const { return _impl->port; }

void Server::Run() {
  // Clears the stopped state an earlier Stop leaves behind; without it run would return at once.
  _impl->io.restart();
  _impl->io.run();
}

void Server::RunFor(std::chrono::milliseconds duration) { _impl->sockets.RunFor(duration); }

void Server::Stop() {
  // Posted so that the listener and the timer are touched only on the loop's thread. The handler
  // holds a plain pointer, so the server must outlive it.
  asio::post(_impl->io, [m = _impl.get()] {
    if (m->listener) m->listener->Stop();
    m->tick.cancel();
    m->io.stop();
  });
}

void Server::StopOnSignals() {
  // Created only on request, so a server without this call leaves the process's signal handling
  // alone.
  _impl->signals.emplace(_impl->io, SIGINT, SIGTERM);
  _impl->signals->async_wait([this](beast::error_code, int) { Stop(); });
}

Rooms& Server::rooms() { return _impl->rooms; }
RoomWorkers& Server::workers() { return _impl->workers; }
size_t Server::OpenSockets() const { return _impl->sockets.OpenConnections(); }

std::string RoomsUrl(const std::string& publicUrl) {
  const size_t scheme = publicUrl.find("://");
  const size_t path =
      scheme == std::string::npos ? std::string::npos : publicUrl.find('/', scheme + 3);
  if (path != std::string::npos && path + 1 < publicUrl.size()) return publicUrl;
  std::string base = publicUrl;
  if (!base.empty() && base.back() == '/') base.pop_back();
  return base + kRoomsPath;
}

// An origin as a browser sends it: http:// or https://, a host, an optional port, nothing after.
bool IsOrigin(const std::string& o) {
  for (const char* scheme : {"http://", "https://"}) {
    const std::string s = scheme;
    if (o.rfind(s, 0) != 0) continue;
    const std::string rest = o.substr(s.size());
    return !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) {
      return c > 0x20 && c < 0x7f && std::string_view("/?#@\\").find(c) == std::string_view::npos;
    });
  }
  return false;
}

// Stops at the first option that fails; s is then only partly filled and not fit for a server.
bool SetupFromOptions(const app::Options& o, ServeSetup& s, std::string& error) {
  s.siteDir = o.siteDir;
  s.bindAddress = o.bindAddress;
  s.port = static_cast<uint16_t>(o.port);
  for (const std::string& origin : o.allowOrigins) {
    if (!IsOrigin(origin)) {
      error = "--allow-origin takes an origin (http://HOST[:PORT] or https://HOST[:PORT]), not \"" +
              LogSafe(origin) + "\"";
      return false;
    }
  }
  s.socket.allowedOrigins = o.allowOrigins;
  s.rooms.maxRooms = static_cast<size_t>(o.maxRooms);
  s.socket.maxConnections = static_cast<size_t>(o.maxPlayers);
  // One option sets both the rooms an address may have and the rooms it may make per minute.
  s.rooms.roomsPerAddress = o.roomsPerAddress;
  s.rooms.roomsPerAddressPerMinute = o.roomsPerAddress;
  s.worker.timeScale = o.timeScale;
  s.worker.replayDir = o.replayDir;
  s.worker.replayPrefix = StartStamp();
  if (!o.replayDir.empty()) {
    // A folder asked for must be there from the start; the default one is made when it can be,
    // and a server run where it cannot still serves (each match then says its replay is lost).
    std::error_code ec;
    std::filesystem::create_directories(o.replayDir, ec);
    // create_directories reports no error for a folder that already exists, so an existing one
    // passes.
    if (o.replayDirGiven && (ec || !std::filesystem::is_directory(o.replayDir, ec))) {
      error = "--replays: cannot make the folder " + o.replayDir;
      return false;
    }
  }
  if (!DirectorySettingsFor(o.redisUrl, o.publicUrl, std::getenv("FUSEBOX_REDIS_PASSWORD"),
                            &s.directory, &error))
    return false;
  s.match = OnlineRoomMatch;
  return true;
}

// Exit code 2 means a command line that cannot be used, a bad --bind included; 1 means the server
// could not start.
int RunServe(const app::Options& options) {
  ServeSetup setup;
  std::string error;
  if (!SetupFromOptions(options, setup, error)) {
    std::fprintf(stderr, "fusebox serve: %s\n", error.c_str());
    return 2;
  }
  Server server(std::move(setup));
  if (!server.Listen(error)) {
    std::fprintf(stderr, "fusebox serve: %s\n", error.c_str());
    return error.rfind("--bind", 0) == 0 ? 2 : 1;
  }
  // The map loads once here, before any room: a scene that cannot load stops the server now
  // rather than failing every room that starts.
  if (!PrepareRoomMatches("Game2", error)) {
    std::fprintf(stderr, "fusebox serve: the rooms' map: %s\n", error.c_str());
    return 1;
  }
  beast::error_code ec;
  const asio::ip::address address = asio::ip::make_address(options.bindAddress, ec);
  // An IPv6 address needs brackets in a URL, or its colons would run into the port: "::1" is
  // printed as "[::1]".
  const std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
  std::error_code fsError;
  const std::string root = std::filesystem::canonical(options.siteDir, fsError).string();
  std::printf("fusebox serve: %s on http://%s:%u/, rooms on ws://%s:%u%s (Ctrl+C stops)\n",
              root.c_str(), host.c_str(), server.Port(), host.c_str(), server.Port(), kRoomsPath);
  std::fflush(stdout);
  server.StopOnSignals();
  server.Run();
  std::printf("fusebox serve: stopped\n");
  return 0;
}

}  // namespace fb::server

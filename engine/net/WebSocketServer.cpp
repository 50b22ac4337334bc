/*
 * Serves WebSocket connections on a single io_context that the caller drives. Listen starts an
 * accept loop; each socket becomes a Session, which reads the HTTP upgrade request, checks it and
 * completes the handshake, while HandOver enters at the check with a request already read. An
 * accepted session joins the server's open map under a new id and loops over reads, with writes
 * queued behind one another. Finish takes it out of the map and reports the end, after which the
 * socket is closed on its own time. Nothing is locked, so all calls belong on the thread that runs
 * Poll or RunFor.
 */
#include "engine/net/WebSocketServer.h"

#include "engine/net/WebSocketUpgrade.h"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>

// Boost 1.74's awaitable.hpp uses std::exchange without including <utility> (fixed in 1.75).
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace fb::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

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
  // Reached only by a value outside the enumerators.
  return "unknown";
}

namespace {

// The upgrade request's headers are all a client may send before the handshake.
constexpr uint32_t kRequestHeaderLimit = 8 * 1024;

struct Session;

// A dual-stack socket shows an IPv4 peer as ::ffff:a.b.c.d; people and pages know it as a.b.c.d.
asio::ip::address Plain(const asio::ip::address& a) {
  if (a.is_v6() && a.to_v6().is_v4_mapped())
    return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  return a;
}

}  // namespace

// What all sessions share: the limits, the handlers, the id counter and the map of open
// connections. Sessions refer back to it by plain reference.
struct WebSocketServer::Impl {
  Impl(Handlers h, WebSocketLimits l) : handlers(std::move(h)), limits(std::move(l)) {}
  void Accept();
  void Opened(const std::shared_ptr<Session>& s);
  void Finish(Session& s, CloseReason reason);

  asio::io_context io;
  std::optional<tcp::acceptor> acceptor;
  Handlers handlers;
  WebSocketLimits limits;
  std::string path;
  // Counts up and is not wound back when a connection closes, so an id the program kept does not
  // come to mean a newer connection.
  ConnectionId nextId = 1;
  // Holds only sessions past their handshake. Send, Drop and RemoteAddress find connections here,
  // so the others are out of their reach.
  std::map<ConnectionId, std::shared_ptr<Session>> open;
  size_t sessions = 0;  // open or opening
};

namespace {

// One connection, kept alive by the shared_ptr in each pending handler and, while open, by the
// server's map. When the last of these goes, so does the session and its socket.
struct Session : std::enable_shared_from_this<Session> {
  Session(tcp::socket socket, WebSocketServer::Impl& server)
      : ws(std::move(socket)), server(server) {
    ++server.sessions;
    beast::error_code ec;
    // Read now because a closed socket can no longer tell its peer; on an error remote stays
    // empty.
    auto peer = beast::get_lowest_layer(ws).socket().remote_endpoint(ec);
    if (!ec) remote = Plain(peer.address()).to_string();
  }
  ~Session() { --server.sessions; }

  void Start() {
    // One deadline for the request and for any refusal sent in answer, so a silent client cannot
    // hold its place.
    beast::get_lowest_layer(ws).expires_after(server.limits.handshakeTimeout);
    request.emplace();
    request->header_limit(kRequestHeaderLimit);
    // Goes to the layer below the WebSocket, as the connection still speaks plain HTTP.
    http::async_read(
        ws.next_layer(), buffer, *request,
        [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRequest(ec); });
  }

  void OnRequest(beast::error_code ec) {
    if (ec) return Abort();
    req = request->release();
    request.reset();
    Check(true);
  }

  // Answers the upgrade request in `req`; `checkPath` is false for one handed over, whose path
  // the HTTP server has already chosen.
  void Check(bool checkPath) {
    // The session has already counted itself: with a limit of 2, the third sees 3 > 2 and is
    // refused. Sessions still shaking hands or closing count too.
    if (server.sessions > server.limits.maxConnections)
      return Refuse(http::status::service_unavailable, "too many connections\n");
    if (!websocket::is_upgrade(req))
      return Refuse(http::status::upgrade_required, "WebSocket only\n");
    // Compares the whole target, query included: "/play?x=1" does not match "/play".
    if (checkPath && req.target() != server.path)
      return Refuse(http::status::not_found, "no such socket\n");
    auto origin = req.find(http::field::origin);
    // A request without an Origin header passes; browsers send one with every WebSocket handshake,
    // other clients need not.
    if (origin != req.end() && !OriginAllowed(std::string(origin->value())))
      return Refuse(http::status::forbidden, "origin not allowed\n");
    // The stream's own timer would cut an idle but healthy socket; the WebSocket's timeouts
    // (handshake, then idle with pings) take over from here.
    beast::get_lowest_layer(ws).expires_never();
    auto ms = [](std::chrono::milliseconds d) {
      return std::chrono::duration_cast<std::chrono::steady_clock::duration>(d);
    };
    // The last value turns on keep-alive pings, so a quiet peer that still answers is not taken
    // for idle.
    websocket::stream_base::timeout timeouts{ms(server.limits.handshakeTimeout),
                                             ms(server.limits.idleTimeout), true};
    ws.set_option(timeouts);
    ws.read_message_max(server.limits.maxMessageBytes);
    ws.binary(true);
    // The request is of no use after the handshake, so its memory is released for the life of the
    // connection.
    ws.async_accept(req, [self = shared_from_this()](beast::error_code e) {
      self->req = {};
      if (e) return self->Abort();
      self->server.Opened(self);
    });
  }

  // A listed origin must match as a whole string. If it is not listed, the page may still come
  // from this server's own address, when allowOwnOrigin permits that.
  bool OriginAllowed(const std::string& origin) const {
    const auto& allowed = server.limits.allowedOrigins;
    if (std::find(allowed.begin(), allowed.end(), origin) != allowed.end()) return true;
    // An empty list then means no restriction; a list with entries has just failed to match.
    if (!server.limits.allowOwnOrigin) return allowed.empty();
    beast::error_code ec;
    // The address this client reached, which is a concrete one even when the server listens on all
    // interfaces.
    auto local = beast::get_lowest_layer(ws).socket().local_endpoint(ec);
    if (ec) return false;
    const auto ip = Plain(local.address());
    const std::string port = std::to_string(local.port());
    // An IPv6 address stands in brackets in an origin. On loopback, port 8080, both the address
    // and "localhost" followed by ":8080" are accepted.
    std::vector<std::string> hosts{ip.is_v6() ? "[" + ip.to_string() + "]" : ip.to_string()};
    if (ip.is_loopback()) hosts.push_back("localhost");
    for (const std::string& host : hosts) {
      if (origin == "http://" + host + ":" + port) return true;
      // A browser leaves the scheme's own port out.
      if (local.port() == 80 && origin == "http://" + host) return true;
    }
    return false;
  }

  // Sends a plain HTTP/1.1 answer (the 11) and then drops the socket. The handler holds the
  // response too, because async_write needs it alive until the last byte is out.
  void Refuse(http::status status, const char* text) {
    auto res = std::make_shared<http::response<http::string_body>>(status, 11);
    res->set(http::field::content_type, "text/plain");
    res->set(http::field::connection, "close");
    res->body() = text;
    res->prepare_payload();
    http::async_write(
        ws.next_layer(), *res,
        [self = shared_from_this(), res](beast::error_code, size_t) { self->Abort(); });
  }

  // Ends a connection that never opened: nobody was told it existed.
  void Abort() {
    // Also the last step for sessions that did open. It tells the program nothing, so Finish has
    // to come before it there.
    beast::error_code ignored;
    beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws).close();
  }

  void Read() {
    ws.async_read(buffer,
                  [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
  }

  void OnRead(beast::error_code ec) {
    // The session was closed while this read was pending; the message is dropped and no new read
    // starts.
    if (finished) return;
    if (ec) {
      // Beast has already answered a too-long message with a close frame; either way the stream
      // is spent.
      server.Finish(*this, ec == websocket::error::message_too_big ? CloseReason::TooBig
                           : ec == websocket::error::closed        ? CloseReason::ClosedByPeer
                                                                   : CloseReason::Failed);
      return Abort();
    }
    if (!ws.got_binary())
      return Close(CloseReason::TextMessage, websocket::close_code::bad_payload);
    // Every whole binary message costs a token, whatever its size.
    if (!TakeToken()) return Close(CloseReason::Flooding, websocket::close_code::policy_error);
    auto data = buffer.data();
    std::span<const uint8_t> bytes(static_cast<const uint8_t*>(data.data()), data.size());
    // The span points into buffer and is good only until the handler returns.
    if (server.handlers.message) server.handlers.message(id, bytes);
    buffer.consume(buffer.size());
    // The handler may have dropped this very connection.
    if (!finished) Read();
  }

  // A token bucket that starts full, refills at the allowed rate and holds at most one second's
  // worth. At 20 a second, 20 messages may come at once, and a quarter of a second later 5 more.
  // The rate must be at least 1, since a smaller bucket never holds a whole token.
  bool TakeToken() {
    auto now = std::chrono::steady_clock::now();
    double rate = server.limits.maxMessagesPerSecond;
    if (!started) {
      tokens = rate;
      started = true;
    } else {
      tokens =
          std::min(rate, tokens + rate * std::chrono::duration<double>(now - refilled).count());
    }
    refilled = now;
    if (tokens < 1.0) return false;
    tokens -= 1.0;
    return true;
  }

  void Send(std::span<const uint8_t> bytes) {
    if (finished) return;
    // A peer that falls too far behind is disconnected, not spared single messages. With a limit
    // of 1000 and 900 bytes queued, 100 more still fit and 101 end the connection.
    if (queuedBytes + bytes.size() > server.limits.maxQueuedBytes) {
      return Close(CloseReason::SlowReader, websocket::close_code::policy_error);
    }
    queue.emplace_back(bytes.begin(), bytes.end());
    queuedBytes += bytes.size();
    if (!writing) Write();
  }

  // The front message stays in the queue while it is written, as asio::buffer only points at it.
  // Its bytes count in queuedBytes until then.
  void Write() {
    writing = true;
    ws.async_write(asio::buffer(queue.front()),
                   [self = shared_from_this()](beast::error_code ec, size_t) {
                     self->writing = false;
                     // Must come before the finished test: Close sets finished too, and returning
                     // there would lose the close frame. Messages still in the queue are not sent.
                     if (self->closeCode) return self->SendClose();
                     // A failed read can end the session during a write; it has then been reported
                     // and aborted already.
                     if (self->finished) return;
                     if (ec) {
                       self->server.Finish(*self, CloseReason::Failed);
                       return self->Abort();
                     }
                     self->queuedBytes -= self->queue.front().size();
                     self->queue.pop_front();
                     if (!self->queue.empty()) self->Write();
                   });
  }

  // Says why in a close frame, then lets the socket go; the program hears of it at once.
  void Close(CloseReason reason, websocket::close_code code) {
    if (finished) return;
    // Finish takes the session out of the map, which may have held the last reference; this one
    // keeps it alive until the close is under way.
    auto self = shared_from_this();
    server.Finish(*this, reason);
    closeCode = code;
    // Beast takes one write at a time and a close is a write: it waits behind one under way.
    if (!writing) SendClose();
  }

  void SendClose() {
    auto code = *closeCode;
    // Cleared so that the close is sent once.
    closeCode.reset();
    // A peer that does not answer the close frame gets two seconds before the socket goes anyway.
    beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(2));
    ws.async_close(code, [self = shared_from_this()](beast::error_code) { self->Abort(); });
  }

  websocket::stream<beast::tcp_stream> ws;
  WebSocketServer::Impl& server;
  beast::flat_buffer buffer;
  std::optional<http::request_parser<http::empty_body>> request;
  http::request<http::empty_body> req;
  std::string remote;
  std::deque<std::vector<uint8_t>> queue;
  size_t queuedBytes = 0;
  bool writing = false;
  // Set once, by Finish. From then on Send, Close and incoming messages have no effect.
  bool finished = false;
  std::optional<websocket::close_code> closeCode;  // a close waiting for the write under way
  // Stays 0 until Opened assigns one.
  ConnectionId id = 0;
  double tokens = 0;
  bool started = false;
  std::chrono::steady_clock::time_point refilled;
};

}  // namespace

void WebSocketServer::Impl::Accept() {
  // Handlers hold the Impl by pointer: they run only inside its io_context, which dies with it.
  acceptor->async_accept([this](beast::error_code ec, tcp::socket socket) {
    // The acceptor was closed or replaced, so the loop ends. Other errors cost one connection
    // attempt and accepting goes on.
    if (ec == asio::error::operation_aborted) return;
    if (!ec) std::make_shared<Session>(std::move(socket), *this)->Start();
    Accept();
  });
}

void WebSocketServer::Impl::Opened(const std::shared_ptr<Session>& s) {
  s->id = nextId++;
  // In the map before the handler runs, so the program can Send to or Drop the new id from inside
  // opened.
  open[s->id] = s;
  if (handlers.opened) handlers.opened(s->id);
  if (!s->finished) s->Read();
}

void WebSocketServer::Impl::Finish(Session& s, CloseReason reason) {
  if (s.finished) return;
  s.finished = true;
  // Erasing may release the last shared_ptr while s is still in use here and in the caller.
  auto keep = s.shared_from_this();
  // Comes before the handler, so inside closed the id is already unknown and OpenConnections no
  // longer counts it.
  open.erase(s.id);
  if (handlers.closed) handlers.closed(s.id, reason);
}

WebSocketServer::WebSocketServer(Handlers handlers, WebSocketLimits limits)
    : _impl(std::make_unique<Impl>(std::move(handlers), std::move(limits))) {}

// The io_context goes last (declared first): its pending handlers, and the sessions they hold,
// are destroyed unrun, and destroying a session closes its socket.
WebSocketServer::~WebSocketServer() = default;

// Takes an IP address, not a host name. Each step runs only if the one before it succeeded, so ec
// keeps the first failure for the message. With port 0 the system picks a port, which Port then
// reports.
bool WebSocketServer::Listen(const std::string& address, uint16_t port, const std::string& path,
                             std::string* error) {
  beast::error_code ec;
  auto ip = asio::ip::make_address(address, ec);
  if (ec) {
    if (error) *error = "not an IP address: \"" + address + "\"";
    return false;
  }
  tcp::endpoint at(ip, port);
  // Built as a local and moved in only once it listens, so a failed attempt leaves the server as
  // it was.
  tcp::acceptor acceptor(_impl->io);
  acceptor.open(at.protocol(), ec);
  // Lets a restarted server bind its port while connections of the previous run still linger in
  // the system.
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(at, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (!ec) {
    _impl->acceptor.emplace(std::move(acceptor));
    _impl->path = path;
    _impl->Accept();
    return true;
  }
  if (error)
    *error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + ec.message();
  return false;
}

// Gives 0 while the server is not listening.
uint16_t WebSocketServer::Port() const {
  beast::error_code ec;
  if (!_impl->acceptor) return 0;
  auto at = _impl->acceptor->local_endpoint(ec);
  return ec ? 0 : at.port();
}

void WebSocketServer::Send(ConnectionId id, std::span<const uint8_t> bytes) {
  // An unknown id is ignored, since a connection may end before the program has handled that.
  auto it = _impl->open.find(id);
  if (it != _impl->open.end()) it->second->Send(bytes);
}

// The closed handler runs before this returns; the close frame follows through later polling.
void WebSocketServer::Drop(ConnectionId id, CloseReason reason) {
  auto it = _impl->open.find(id);
  if (it != _impl->open.end()) it->second->Close(reason, websocket::close_code::policy_error);
}

size_t WebSocketServer::OpenConnections() const { return _impl->open.size(); }

std::string WebSocketServer::RemoteAddress(ConnectionId id) const {
  auto it = _impl->open.find(id);
  return it == _impl->open.end() ? std::string() : it->second->remote;
}

// Gives the free functions below their way to the server's private Impl.
struct UpgradeAccess {
  static WebSocketServer::Impl& Of(WebSocketServer& server) { return *server._impl; }
};

// Whatever else is put on this context also runs inside the server's Poll and RunFor.
asio::io_context& IoContext(WebSocketServer& server) { return UpgradeAccess::Of(server).io; }

void HandOver(WebSocketServer& server, tcp::socket socket,
              http::request<http::empty_body> request) {
  auto& impl = UpgradeAccess::Of(server);
  auto s = std::make_shared<Session>(std::move(socket), impl);
  s->req = std::move(request);
  // Start would set this deadline, but a session handed over skips it, as its request has already
  // been read.
  beast::get_lowest_layer(s->ws).expires_after(impl.limits.handshakeTimeout);
  s->Check(false);
}

size_t WebSocketServer::Poll() {
  // Without restart, a context that once ran out of work would return 0 at once on each later
  // call.
  _impl->io.restart();
  return _impl->io.poll();
}

// Blocks for up to duration, less if the context runs out of work, and returns the number of
// handlers run.
size_t WebSocketServer::RunFor(std::chrono::milliseconds duration) {
  _impl->io.restart();
  return _impl->io.run_for(duration);
}

}  // namespace fb::net

/*
 * Carries one client connection from name lookup to close as a chain of asynchronous steps.
 * Connect resolves, connects and shakes hands, each handler starting the next step; after that
 * Read re-arms itself for every message while Send feeds a queue that Write empties one message at
 * a time. The shared state field decides what each handler may still do, and End moves it to
 * Closed and reports the reason. Handlers advance only while the caller runs Poll or RunFor.
 */
#include "engine/net/WebSocketClient.h"

#include <deque>
#include <optional>
#include <vector>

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

// States only move forward and Closed is final, so one object serves one connection.
enum class ClientState { Idle, Connecting, Open, Closing, Closed };

// Handlers capture the Impl by pointer: they run only inside its io_context, which it owns and
// which destroys them unrun when it goes.
struct WebSocketClient::Impl {
  Impl(Handlers h, size_t max) : handlers(std::move(h)), maxMessageBytes(max) {}

  // Several operations can fail over the same ending; the first to arrive reports it and the rest
  // return here. The state changes before the handler runs, so a Send or Close from inside it does
  // nothing.
  void End(CloseReason reason, const std::string& why) {
    if (state == ClientState::Closed) return;
    state = ClientState::Closed;
    if (ws) {
      beast::error_code ignored;
      beast::get_lowest_layer(*ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
      beast::get_lowest_layer(*ws).close();
    }
    if (handlers.closed) handlers.closed(reason, why);
  }

  void Read() {
    // One read is pending at a time; the next starts after the handler has had the message.
    ws->async_read(buffer, [this](beast::error_code ec, size_t) {
      if (state == ClientState::Closed) return;
      // Our own close under way: the read ends with it, whatever its code.
      if (ec && state == ClientState::Closing) return End(CloseReason::Dropped, "closed");
      if (ec == websocket::error::message_too_big) return End(CloseReason::TooBig, ec.message());
      if (ec == websocket::error::closed) return End(CloseReason::ClosedByPeer, CloseText());
      if (ec) return End(CloseReason::Failed, ec.message());
      if (!ws->got_binary()) return End(CloseReason::TextMessage, "the server sent text");
      auto data = buffer.data();
      // flat_buffer keeps the message in one piece, so a single span covers it. The span is good
      // only until the handler returns, as the buffer is then emptied for the next message.
      std::span<const uint8_t> bytes(static_cast<const uint8_t*>(data.data()), data.size());
      if (handlers.message) handlers.message(bytes);
      buffer.consume(buffer.size());
      // The handler may have closed the client. While Closing, messages that still arrive are
      // delivered.
      if (state == ClientState::Open || state == ClientState::Closing) Read();
    });
  }

  // Gives text such as "close code 1000 (bye)", or just the code when the server sent no reason.
  std::string CloseText() const {
    const auto& r = ws->reason();
    std::string text = "close code " + std::to_string(r.code);
    if (!r.reason.empty()) text += " (" + std::string(r.reason.c_str()) + ")";
    return text;
  }

  // The message stays at the front of the queue until it is sent, because asio::buffer only refers
  // to its bytes. Adding to the back of a deque leaves that element in place.
  void Write() {
    writing = true;
    ws->async_write(asio::buffer(queue.front()), [this](beast::error_code ec, size_t) {
      writing = false;
      if (state == ClientState::Closed) return;
      if (ec) return End(CloseReason::Failed, ec.message());
      queue.pop_front();
      if (!queue.empty()) return Write();
      // A Close during a write waits for this point, so what was queued before it still goes out
      // first.
      if (state == ClientState::Closing) SendClose();
    });
  }

  void SendClose() {
    ws->async_close(websocket::close_code::normal, [this](beast::error_code ec) {
      End(ec ? CloseReason::Failed : CloseReason::Dropped, ec ? ec.message() : "closed");
    });
  }

  // Declared first so that it is destroyed last: the resolver and the stream need their context
  // for as long as they exist.
  asio::io_context io;
  Handlers handlers;
  size_t maxMessageBytes;
  std::optional<tcp::resolver> resolver;
  std::optional<websocket::stream<beast::tcp_stream>> ws;
  beast::flat_buffer buffer;
  std::deque<std::vector<uint8_t>> queue;
  bool writing = false;
  ClientState state = ClientState::Idle;
  // Holds host and port together, as in "localhost:8080", for the handshake's Host header and the
  // error texts.
  std::string host;
  std::string path;
};

WebSocketClient::WebSocketClient(Handlers handlers, size_t maxMessageBytes)
    : _impl(std::make_unique<Impl>(std::move(handlers), maxMessageBytes)) {}

WebSocketClient::~WebSocketClient() = default;

void WebSocketClient::Connect(const std::string& host, uint16_t port, const std::string& path,
                              const std::string& origin, std::chrono::milliseconds timeout) {
  Impl& c = *_impl;
  if (c.state != ClientState::Idle) return;
  c.state = ClientState::Connecting;
  c.host = host + ":" + std::to_string(port);
  c.path = path;
  c.resolver.emplace(c.io);
  c.ws.emplace(c.io);
  // Set once, so connecting and the handshake share one allowance: if connecting takes 7 of 10
  // seconds, 3 are left.
  beast::get_lowest_layer(*c.ws).expires_after(timeout);
  // Captures origin by value, since the decorator runs at the handshake, after Connect has
  // returned.
  c.ws->set_option(websocket::stream_base::decorator([origin](websocket::request_type& req) {
    if (!origin.empty()) req.set(http::field::origin, origin);
  }));
  c.ws->read_message_max(c.maxMessageBytes);
  c.ws->binary(true);
  c.resolver->async_resolve(
      host, std::to_string(port), [&c](beast::error_code ec, tcp::resolver::results_type at) {
        // Close may have ended the client while this step was pending; its handler still runs and
        // must not go on. The captured reference is to the Impl, not to a local of Connect.
        if (c.state == ClientState::Closed) return;
        if (ec) return c.End(CloseReason::Failed, "cannot resolve " + c.host + ": " + ec.message());
        beast::get_lowest_layer(*c.ws).async_connect(at, [&c](beast::error_code e,
                                                              const tcp::endpoint&) {
          if (c.state == ClientState::Closed) return;
          if (e)
            return c.End(CloseReason::Failed, "cannot connect to " + c.host + ": " + e.message());
          c.ws->async_handshake(c.host, c.path, [&c](beast::error_code h) {
            if (c.state == ClientState::Closed) return;
            if (h)
              return c.End(CloseReason::Failed,
                           "no WebSocket at " + c.host + c.path + ": " + h.message());
            // From here the WebSocket's own timeouts (idle, with pings) watch the connection.
            beast::get_lowest_layer(*c.ws).expires_never();
            c.ws->set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
            bool closing = c.state == ClientState::Closing;
            c.state = closing ? ClientState::Closing : ClientState::Open;
            // The state is already Open, so the handler may Send at once.
            if (c.handlers.opened) c.handlers.opened();
            if (c.state == ClientState::Closed) return;
            c.Read();
            if (c.state == ClientState::Closing && !c.writing) c.SendClose();
          });
        });
      });
}

bool WebSocketClient::IsOpen() const { return _impl->state == ClientState::Open; }

// Copies the bytes, so the caller's memory is free on return. With a write under way, its
// completion picks the message up.
void WebSocketClient::Send(std::span<const uint8_t> bytes) {
  Impl& c = *_impl;
  if (c.state != ClientState::Open) return;
  c.queue.emplace_back(bytes.begin(), bytes.end());
  if (!c.writing) c.Write();
}

void WebSocketClient::Close() {
  Impl& c = *_impl;
  // Nothing was started, so closed is not called, and a later Connect does nothing.
  if (c.state == ClientState::Idle) {
    c.state = ClientState::Closed;
    return;
  }
  // The closed handler runs inside this call, not in a later Poll.
  if (c.state == ClientState::Connecting) {
    // Before the handshake there is nobody to say goodbye to.
    return c.End(CloseReason::ClosedByPeer, "closed before it opened");
  }
  if (c.state != ClientState::Open) return;
  c.state = ClientState::Closing;
  if (!c.writing) c.SendClose();
}

size_t WebSocketClient::Poll() {
  // A context that ran out of work is stopped and would run nothing; restart clears that.
  _impl->io.restart();
  return _impl->io.poll();
}

// Waits up to duration, but returns sooner when no work is pending.
size_t WebSocketClient::RunFor(std::chrono::milliseconds duration) {
  _impl->io.restart();
  return _impl->io.run_for(duration);
}

}  // namespace fb::net

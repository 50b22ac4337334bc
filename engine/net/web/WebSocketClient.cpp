// The browser's side of the socket: the page's own WebSocket through emscripten's WebSocket API
// (emscripten/websocket.h, linked with -lwebsocket.js), behind the native client's interface.
//
// The browser delivers a socket's events between frames, from its own event loop; they are
// queued here and handed out in Poll(), so the handlers run at the same point of the caller's
// frame as the native client's do, and never in the middle of one.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#include <emscripten/websocket.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "engine/net/WebSocketClient.h"

namespace fb::net {

namespace {

enum class ClientState { Idle, Connecting, Open, Closing, Closed };

// A page may close with 1000 or a code of its own (3000 to 4999) only: the protocol's other codes
// (1003 unsupported data, 1009 too big) throw. So the client closes normally and names its
// reason in the close frame's text.
constexpr unsigned short kNormalClose = 1000;

// The page's own scheme decides the socket's: a page served over https may open only wss.
// clang-format off
EM_JS(int, fb_net_page_is_secure, (), {
  return (typeof location !== "undefined" && location.protocol === "https:") ? 1 : 0;
});
// clang-format on

}  // namespace

struct WebSocketClient::Impl {
  struct Event {
    enum class Kind { Opened, Message, Closed } kind;
    std::vector<uint8_t> bytes;
    CloseReason reason = CloseReason::ClosedByPeer;
    std::string why;
  };

  Impl(Handlers h, size_t max) : handlers(std::move(h)), maxMessageBytes(max) {}
  ~Impl() {
    CancelTimer();
    Forget("");
  }

  // Lets go of the browser's socket: no callback of it reaches this client again.
  void Forget(const char* text) {
    if (socket <= 0) return;
    unsigned short ready = 0;
    emscripten_websocket_get_ready_state(socket, &ready);
    // CONNECTING (0) or OPEN (1): say goodbye; CLOSING and CLOSED have already.
    if (ready <= 1) emscripten_websocket_close(socket, kNormalClose, text);
    emscripten_websocket_delete(socket);
    socket = 0;
  }

  void CancelTimer() {
    if (timer) emscripten_clear_timeout(timer);
    timer = 0;
  }

  // The connection is over for this client, whatever the socket does next: one Closed event.
  void End(CloseReason reason, std::string why) {
    if (state == ClientState::Closed) return;
    state = ClientState::Closed;
    CancelTimer();
    Forget(ToText(reason));
    events.push_back({Event::Kind::Closed, {}, reason, std::move(why)});
  }

  static EM_BOOL OnOpen(int, const EmscriptenWebSocketOpenEvent*, void* user) {
    Impl& c = *static_cast<Impl*>(user);
    c.CancelTimer();
    if (c.state == ClientState::Connecting) {
      c.state = ClientState::Open;
      c.events.push_back({Event::Kind::Opened, {}, {}, {}});
    }
    return EM_TRUE;
  }

  static EM_BOOL OnMessage(int, const EmscriptenWebSocketMessageEvent* e, void* user) {
    Impl& c = *static_cast<Impl*>(user);
    if (c.state != ClientState::Open && c.state != ClientState::Closing) return EM_TRUE;
    if (e->isText) {
      c.End(CloseReason::TextMessage, "the server sent text");
      return EM_TRUE;
    }
    if (e->numBytes > c.maxMessageBytes) {
      c.End(CloseReason::TooBig, "a message of " + std::to_string(e->numBytes) + " bytes");
      return EM_TRUE;
    }
    c.events.push_back({Event::Kind::Message, {e->data, e->data + e->numBytes}, {}, {}});
    return EM_TRUE;
  }

  static EM_BOOL OnError(int, const EmscriptenWebSocketErrorEvent*, void* user) {
    // The browser says nothing more of an error (on purpose: a page must not learn why another
    // address refused it). A close event follows in browsers, not in every host (Node's gives
    // none for a refused connection), so the error ends the connection here.
    Impl& c = *static_cast<Impl*>(user);
    if (c.state == ClientState::Connecting)
      c.End(CloseReason::Failed, "cannot connect to " + c.url);
    else
      c.End(CloseReason::Failed, "the connection failed");
    return EM_TRUE;
  }

  static EM_BOOL OnClose(int, const EmscriptenWebSocketCloseEvent* e, void* user) {
    Impl& c = *static_cast<Impl*>(user);
    std::string why = "close code " + std::to_string(e->code);
    const size_t len = strnlen(e->reason, sizeof e->reason);
    if (len > 0) why += " (" + std::string(e->reason, len) + ")";
    if (c.state == ClientState::Connecting) {
      c.End(CloseReason::Failed, "cannot connect to " + c.url + " (" + why + ")");
    } else if (c.state == ClientState::Closing) {
      c.End(CloseReason::Dropped, "closed");
    } else {
      // 1006: the connection went away without a close frame (a network error).
      const bool clean = e->wasClean && e->code != 1006;
      c.End(clean ? CloseReason::ClosedByPeer : CloseReason::Failed, why);
    }
    return EM_TRUE;
  }

  static void OnTimeout(void* user) {
    Impl& c = *static_cast<Impl*>(user);
    c.timer = 0;
    if (c.state == ClientState::Connecting)
      c.End(CloseReason::Failed, "cannot connect to " + c.url + ": timed out");
  }

  Handlers handlers;
  size_t maxMessageBytes;
  EMSCRIPTEN_WEBSOCKET_T socket = 0;
  long timer = 0;
  ClientState state = ClientState::Idle;
  std::string url;
  std::deque<Event> events;
};

WebSocketClient::WebSocketClient(Handlers handlers, size_t maxMessageBytes)
    : _impl(std::make_unique<Impl>(std::move(handlers), maxMessageBytes)) {}

WebSocketClient::~WebSocketClient() = default;

void WebSocketClient::Connect(const std::string& host, uint16_t port, const std::string& path,
                              const std::string& /*origin*/, std::chrono::milliseconds timeout) {
  // The browser sends the page's own origin; a page cannot choose another.
  Impl& c = *_impl;
  if (c.state != ClientState::Idle) return;
  c.state = ClientState::Connecting;
  const bool v6 = host.find(':') != std::string::npos;
  c.url = std::string(fb_net_page_is_secure() ? "wss://" : "ws://") + (v6 ? "[" : "") + host +
          (v6 ? "]" : "") + ":" + std::to_string(port) + path;
  if (!emscripten_websocket_is_supported()) {
    c.End(CloseReason::Failed, "this browser has no WebSocket");
    return;
  }
  EmscriptenWebSocketCreateAttributes attributes;
  emscripten_websocket_init_create_attributes(&attributes);
  attributes.url = c.url.c_str();
  attributes.protocols = nullptr;
  attributes.createOnMainThread = EM_TRUE;
  const EMSCRIPTEN_WEBSOCKET_T socket = emscripten_websocket_new(&attributes);
  if (socket <= 0) {
    // A malformed address, or a port the browser refuses to open.
    c.End(CloseReason::Failed, "cannot open a WebSocket to " + c.url);
    return;
  }
  c.socket = socket;
  emscripten_websocket_set_onopen_callback(socket, &c, Impl::OnOpen);
  emscripten_websocket_set_onmessage_callback(socket, &c, Impl::OnMessage);
  emscripten_websocket_set_onerror_callback(socket, &c, Impl::OnError);
  emscripten_websocket_set_onclose_callback(socket, &c, Impl::OnClose);
  c.timer = emscripten_set_timeout(Impl::OnTimeout, static_cast<double>(timeout.count()), &c);
}

bool WebSocketClient::IsOpen() const { return _impl->state == ClientState::Open; }

void WebSocketClient::Send(std::span<const uint8_t> bytes) {
  Impl& c = *_impl;
  if (c.state != ClientState::Open) return;
  // The browser copies the bytes before the call returns.
  emscripten_websocket_send_binary(c.socket, const_cast<uint8_t*>(bytes.data()),
                                   static_cast<uint32_t>(bytes.size()));
}

void WebSocketClient::Close() {
  Impl& c = *_impl;
  if (c.state == ClientState::Idle) {
    c.state = ClientState::Closed;
    return;
  }
  if (c.state == ClientState::Connecting) {
    // Before the handshake there is nobody to say goodbye to.
    c.End(CloseReason::ClosedByPeer, "closed before it opened");
    return;
  }
  if (c.state != ClientState::Open) return;
  c.state = ClientState::Closing;
  emscripten_websocket_close(c.socket, kNormalClose, "");
}

size_t WebSocketClient::Poll() {
  // Handlers may queue more (a Close() from a message handler): those wait for the next Poll.
  Impl& c = *_impl;
  size_t run = 0;
  for (size_t n = c.events.size(); n > 0 && !c.events.empty(); --n) {
    Impl::Event e = std::move(c.events.front());
    c.events.pop_front();
    ++run;
    switch (e.kind) {
      case Impl::Event::Kind::Opened:
        if (c.handlers.opened) c.handlers.opened();
        break;
      case Impl::Event::Kind::Message:
        if (c.handlers.message) c.handlers.message(e.bytes);
        break;
      case Impl::Event::Kind::Closed:
        if (c.handlers.closed) c.handlers.closed(e.reason, e.why);
        break;
    }
  }
  return run;
}

size_t WebSocketClient::RunFor(std::chrono::milliseconds) {
  // A page cannot wait: the browser delivers the socket's events only once the frame returns.
  return Poll();
}

}  // namespace fb::net

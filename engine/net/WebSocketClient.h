#pragma once
// The client's side of the socket: connects, sends and receives binary messages. Natively over
// Boost.Beast (WebSocketClient.cpp); in the browser over the page's own WebSocket through
// emscripten's WebSocket API (web/WebSocketClient.cpp), where the browser sends the page's origin
// and RunFor cannot wait (it polls). Like the server it has no thread of its own: its handlers
// run only inside Poll() and RunFor().
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "engine/net/WebSocketServer.h"

namespace fb::net {

class WebSocketClient {
 public:
  struct Handlers {
    std::function<void()> opened;
    std::function<void(std::span<const uint8_t>)> message;
    // Called once, whether the connection failed to open or ended later; `why` says what went
    // wrong in words when it did ("connection refused").
    std::function<void(CloseReason, const std::string& why)> closed;
  };

  // maxMessageBytes: [Limit: > 0] a longer message from the server ends the connection.
  explicit WebSocketClient(Handlers handlers, size_t maxMessageBytes = 1 << 20);
  ~WebSocketClient();
  WebSocketClient(const WebSocketClient&) = delete;
  WebSocketClient& operator=(const WebSocketClient&) = delete;

  // Starts connecting to ws://host:port/path, sending `origin` as the Origin header unless it is
  // empty; gives up after `timeout`. Does nothing when already connecting or open.
  void Connect(const std::string& host, uint16_t port, const std::string& path,
               const std::string& origin = {},
               std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
  bool IsOpen() const;
  // Queues one binary message; does nothing unless open.
  void Send(std::span<const uint8_t> bytes);
  // Sends a close frame; `closed` follows once the server answers.
  void Close();

  size_t Poll();
  size_t RunFor(std::chrono::milliseconds duration);

  struct Impl;

 private:
  std::unique_ptr<Impl> _impl;
};

}  // namespace fb::net

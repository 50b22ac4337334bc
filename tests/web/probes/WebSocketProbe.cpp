// The browser's WebSocket client (engine/net/web) driven from the command line, for
// tests/web/websocket.test.mjs: under Node with its WebSocket (the browser's interface), against
// a server the test runs. One line on standard output per thing the client's handlers saw:
//   opened
//   message HEX
//   closed REASON: WHY
// Flags: --url HOST PORT PATH, --send HEX (each sent once the socket is open, in order),
// --max BYTES (the client's message cap), --timeout MS (to open), --close-after N (Close() after
// the Nth message).
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/WebSocketClient.h"

namespace {

struct Probe {
  std::string host, path = "/";
  uint16_t port = 0;
  std::vector<std::vector<uint8_t>> sends;
  size_t max = 1 << 20;
  int timeoutMs = 10000;
  int closeAfter = -1;
  int received = 0;
  std::unique_ptr<fb::net::WebSocketClient> client;
};

Probe probe;

std::string Hex(std::span<const uint8_t> bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

bool FromHex(const char* text, std::vector<uint8_t>& out) {
  const size_t n = std::strlen(text);
  if (n % 2) return false;
  for (size_t i = 0; i < n; i += 2) {
    char pair[3] = {text[i], text[i + 1], 0};
    char* end = nullptr;
    const long v = std::strtol(pair, &end, 16);
    if (*end) return false;
    out.push_back(static_cast<uint8_t>(v));
  }
  return true;
}

void Poll(void*) { probe.client->Poll(); }

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--url" && i + 3 < argc) {
      probe.host = argv[++i];
      probe.port = static_cast<uint16_t>(std::atoi(argv[++i]));
      probe.path = argv[++i];
    } else if (a == "--send" && i + 1 < argc) {
      std::vector<uint8_t> bytes;
      if (!FromHex(argv[++i], bytes)) {
        std::fprintf(stderr, "websocket_probe: --send takes hex digits\n");
        return 2;
      }
      probe.sends.push_back(std::move(bytes));
    } else if (a == "--max" && i + 1 < argc) {
      probe.max = static_cast<size_t>(std::atol(argv[++i]));
    } else if (a == "--timeout" && i + 1 < argc) {
      probe.timeoutMs = std::atoi(argv[++i]);
    } else if (a == "--close-after" && i + 1 < argc) {
      probe.closeAfter = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "websocket_probe: unknown flag %s\n", a.c_str());
      return 2;
    }
  }
  fb::net::WebSocketClient::Handlers h;
  h.opened = [] {
    std::printf("opened\n");
    std::fflush(stdout);
    for (const auto& bytes : probe.sends) probe.client->Send(bytes);
    if (probe.closeAfter == 0) probe.client->Close();
  };
  h.message = [](std::span<const uint8_t> bytes) {
    std::printf("message %s\n", Hex(bytes).c_str());
    std::fflush(stdout);
    if (++probe.received == probe.closeAfter) probe.client->Close();
  };
  h.closed = [](fb::net::CloseReason reason, const std::string& why) {
    std::printf("closed %s: %s\n", fb::net::ToText(reason), why.c_str());
    std::fflush(stdout);
    emscripten_force_exit(0);
  };
  probe.client = std::make_unique<fb::net::WebSocketClient>(std::move(h), probe.max);
  probe.client->Connect(probe.host, probe.port, probe.path, {},
                        std::chrono::milliseconds(probe.timeoutMs));
  emscripten_set_interval(Poll, 5, nullptr);
  emscripten_exit_with_live_runtime();
  return 0;
}

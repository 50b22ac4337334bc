// The WebSocket server and client over loopback: messages arrive whole and in order, and a client
// that breaks the rules is dropped with its reason while the others carry on. Every wait is a
// bounded loop of short runs, so a fault fails the test instead of hanging it.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Boost 1.74's awaitable.hpp uses std::exchange without including <utility> (fixed in 1.75).
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "engine/net/WebSocketClient.h"
#include "engine/net/WebSocketServer.h"

namespace fb::net {
namespace {

using Bytes = std::vector<uint8_t>;

// Bytes count up from `first` and wrap at 256: Fill(300, 7) starts 7, 8, reaches 255 at index 248,
// then goes on from 0. Neighbouring bytes differ, so a lost or shifted piece shows up when
// messages are compared.
Bytes Fill(size_t n, uint8_t first = 0) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
  return b;
}

// A server that echoes every message back, and records what happened to whom.
struct EchoServer {
  // The handlers capture `this`, so the object has to stay where it was built for as long as the
  // server can call them.
  explicit EchoServer(WebSocketLimits limits = {})
      : server({.opened = [this](ConnectionId id) { opened.push_back(id); },
                .message =
                    [this](ConnectionId id, std::span<const uint8_t> b) {
                      received[id].emplace_back(b.begin(), b.end());
                      // The bytes are recorded before the echo goes out, so a client that has its
                      // echo proves the server's record is already filled.
                      server.Send(id, b);
                    },
                .closed = [this](ConnectionId id, CloseReason r) { closed[id] = r; }},
               std::move(limits)) {
    // Port 0 lets the system pick a free port, which the tests read back with Port(). A
    // constructor cannot use ASSERT_TRUE, as that returns from the function, so a failed Listen is
    // only noted here.
    std::string error;
    EXPECT_TRUE(server.Listen("127.0.0.1", 0, "/rooms", &error)) << error;
  }
  // Ids stand in the order of opening. A test that needs to know which client has which id must
  // wait for one to open before connecting the next.
  std::vector<ConnectionId> opened;
  std::map<ConnectionId, std::vector<Bytes>> received;
  // Looking up an id with [] inserts a default reason if there is none, so the tests wait for the
  // entry or check count() first.
  std::map<ConnectionId, CloseReason> closed;
  // Declared after the records, the server is destroyed before them, so a handler called during
  // its teardown would still find them alive.
  WebSocketServer server;
};

struct TestClient {
  TestClient()
      : client(
            {.opened = [this] { open = true; },
             .message =
                 [this](std::span<const uint8_t> b) { received.emplace_back(b.begin(), b.end()); },
             .closed =
                 [this](CloseReason r, const std::string& w) {
                   reason = r;
                   why = w;
                 }}) {}
  bool open = false;
  std::vector<Bytes> received;
  // Empty until the closed handler has run. A connection that never opened gets a reason as well,
  // so `open || reason` means that the attempt is settled.
  std::optional<CloseReason> reason;
  std::string why;
  WebSocketClient client;
};

// Runs the server and the clients until `done` holds; false after about five seconds.
bool Pump(EchoServer& s, std::vector<TestClient*> clients, const std::function<bool()>& done) {
  // `done` is asked before the first run, so a condition that already holds costs no time. Server
  // and clients take turns on this thread; neither end moves on unless it is driven here.
  for (int i = 0; i < 5000; ++i) {
    if (done()) return true;
    s.server.RunFor(std::chrono::milliseconds(1));
    for (TestClient* c : clients) c->client.Poll();
  }
  // The condition may have come true in the very last round, after its check.
  return done();
}

TEST(WebSocket, messages_arrive_whole_and_in_order_both_ways) {
  EchoServer s;
  TestClient c;
  c.client.Connect("127.0.0.1", s.server.Port(), "/rooms");
  ASSERT_TRUE(Pump(s, {&c}, [&] { return c.open; })) << c.why;
  // One byte, a pattern that wraps past 255, a larger block and an empty message. The empty one
  // must arrive as a message of its own, or the count never reaches four.
  std::vector<Bytes> sent = {Fill(1), Fill(300, 7), Fill(4096, 3), Fill(0)};
  for (const Bytes& b : sent) c.client.Send(b);
  ASSERT_TRUE(Pump(s, {&c}, [&] { return c.received.size() == sent.size(); }));
  EXPECT_EQ(c.received, sent);
  ASSERT_EQ(s.opened.size(), 1u);
  EXPECT_EQ(s.received[s.opened[0]], sent);

  c.client.Close();
  // Both ends need further runs to finish the close, so the wait covers both. count() keeps the
  // polling from inserting an entry that would look like a close.
  ASSERT_TRUE(Pump(s, {&c}, [&] { return c.reason && s.closed.count(s.opened[0]); }));
  // The end that asks for the close reports Dropped, the other end ClosedByPeer.
  EXPECT_EQ(*c.reason, CloseReason::Dropped);
  EXPECT_EQ(s.closed[s.opened[0]], CloseReason::ClosedByPeer);
  EXPECT_EQ(s.server.OpenConnections(), 0u);
}

TEST(WebSocket, the_server_drops_one_client_and_tells_it) {
  EchoServer s;
  TestClient a, b;
  a.client.Connect("127.0.0.1", s.server.Port(), "/rooms");
  b.client.Connect("127.0.0.1", s.server.Port(), "/rooms");
  ASSERT_TRUE(Pump(s, {&a, &b}, [&] { return a.open && b.open; }));
  // Both clients connected at the same time, so opened[0] may be either of them. The one with a
  // reason is the dropped one, and the test goes on with the other.
  s.server.Drop(s.opened[0]);
  ASSERT_TRUE(Pump(s, {&a, &b}, [&] { return a.reason.has_value() || b.reason.has_value(); }));
  EXPECT_EQ(s.closed[s.opened[0]], CloseReason::Dropped);
  EXPECT_EQ(s.server.OpenConnections(), 1u);
  // The other connection is untouched.
  TestClient& other = a.reason ? b : a;
  other.client.Send(Fill(5));
  ASSERT_TRUE(Pump(s, {&a, &b}, [&] { return other.received.size() == 1; }));
  // This also catches both having been dropped: `other` would then be b, with a reason set.
  EXPECT_FALSE(other.reason.has_value());
}

// A client that breaks a limit, sent with the client itself.
struct Misbehaviour {
  // Becomes the end of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  // Applied before the server is built, since the server gets its limits in the constructor.
  std::function<void(WebSocketLimits&)> limit;
  std::function<void(WebSocketClient&)> act;
  CloseReason expected;
};

class WebSocketMisbehaviour : public ::testing::TestWithParam<Misbehaviour> {};

TEST_P(WebSocketMisbehaviour, drops_the_offender_and_keeps_the_others) {
  WebSocketLimits limits;
  GetParam().limit(limits);
  EchoServer s(limits);
  TestClient good, bad;
  good.client.Connect("127.0.0.1", s.server.Port(), "/rooms");
  // Waiting here before the second client connects fixes the order: opened[0] is the good client
  // and opened[1] the bad one.
  ASSERT_TRUE(Pump(s, {&good, &bad}, [&] { return good.open; }));
  bad.client.Connect("127.0.0.1", s.server.Port(), "/rooms");
  ASSERT_TRUE(Pump(s, {&good, &bad}, [&] { return bad.open; }));
  GetParam().act(bad.client);
  // Needs the server's record and the client's own notice. If the wrong client were dropped,
  // bad.reason would stay empty and the wait would run out.
  ASSERT_TRUE(Pump(s, {&good, &bad}, [&] { return s.closed.size() == 1 && bad.reason; }))
      << "still connected";
  ASSERT_EQ(s.closed.count(s.opened[1]), 1u);
  EXPECT_EQ(s.closed[s.opened[1]], GetParam().expected) << ToText(s.closed[s.opened[1]]);

  // A full round trip after the drop shows that the server still serves the other client, not
  // merely that its entry is left.
  good.client.Send(Fill(10));
  ASSERT_TRUE(Pump(s, {&good, &bad}, [&] { return good.received.size() == 1; }));
  EXPECT_FALSE(good.reason.has_value());
  EXPECT_EQ(s.server.OpenConnections(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, WebSocketMisbehaviour,
    ::testing::Values(
        // One byte over the cap is over it.
        Misbehaviour{"oversized_message", [](WebSocketLimits& l) { l.maxMessageBytes = 64; },
                     [](WebSocketClient& c) { c.Send(Fill(65)); }, CloseReason::TooBig},
        // A burst of one second's worth passes; the one after it does not.
        Misbehaviour{"flood", [](WebSocketLimits& l) { l.maxMessagesPerSecond = 20; },
                     [](WebSocketClient& c) {
                       // 200 messages at 20 a second are ten seconds' worth, about twice what Pump
                       // waits, and all are handed over before the next poll.
                       for (int i = 0; i < 200; ++i) c.Send(Fill(4));
                     },
                     CloseReason::Flooding}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WebSocket, a_burst_within_the_rate_passes) {
  WebSocketLimits limits;
  limits.maxMessagesPerSecond = 20;
  EchoServer s(limits);
  TestClient c;
  c.client.Connect("127.0.0.1", s.server.Port(), "/rooms");
  ASSERT_TRUE(Pump(s, {&c}, [&] { return c.open; }));
  // Exactly the limit, the largest burst that must still pass.
  for (int i = 0; i < 20; ++i) c.client.Send(Fill(4));
  // A drop ends the wait too, so the failure shows at the next line instead of as a timeout.
  ASSERT_TRUE(Pump(s, {&c}, [&] { return c.received.size() == 20 || c.reason; }));
  EXPECT_FALSE(c.reason.has_value());
}

struct OriginCase {
  const char* name;
  std::string origin;
  bool opens;
};

class WebSocketOrigin : public ::testing::TestWithParam<OriginCase> {};

TEST_P(WebSocketOrigin, only_listed_browser_origins_open) {
  WebSocketLimits limits;
  limits.allowedOrigins = {"http://192.168.1.20:8080"};
  EchoServer s(limits);
  TestClient c;
  c.client.Connect("127.0.0.1", s.server.Port(), "/rooms", GetParam().origin);
  // Either outcome ends the wait, so a refused origin does not use up the five seconds.
  ASSERT_TRUE(Pump(s, {&c}, [&] { return c.open || c.reason; }));
  EXPECT_EQ(c.open, GetParam().opens) << c.why;
  // A refused client must not reach the server's opened handler, not even briefly.
  EXPECT_EQ(s.opened.size(), GetParam().opens ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Origins, WebSocketOrigin,
                         ::testing::Values(OriginCase{"listed", "http://192.168.1.20:8080", true},
                                           OriginCase{"other_site", "http://evil.example", false},
                                           // Same host, other port: another origin.
                                           OriginCase{"other_port", "http://192.168.1.20:8081",
                                                      false},
                                           OriginCase{"no_origin_is_no_browser", "", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WebSocket, another_path_or_no_server_fails_with_words) {
  EchoServer s;
  TestClient wrongPath, nobody;
  wrongPath.client.Connect("127.0.0.1", s.server.Port(), "/elsewhere");
  // A port just freed: nothing listens there.
  uint16_t freePort = 0;
  {
    // The probe takes a port from the system and gives it up at the end of this block, before the
    // client tries it.
    WebSocketServer probe({}, {});
    ASSERT_TRUE(probe.Listen("127.0.0.1", 0, "/", nullptr));
    freePort = probe.Port();
  }
  nobody.client.Connect("127.0.0.1", freePort, "/rooms");
  ASSERT_TRUE(Pump(s, {&wrongPath, &nobody}, [&] { return wrongPath.reason && nobody.reason; }));
  EXPECT_EQ(*wrongPath.reason, CloseReason::Failed);
  // Both failures share CloseReason::Failed; only the words tell a wrong path from an absent
  // server.
  EXPECT_NE(wrongPath.why.find("no WebSocket at"), std::string::npos) << wrongPath.why;
  EXPECT_EQ(*nobody.reason, CloseReason::Failed);
  EXPECT_NE(nobody.why.find("cannot connect"), std::string::npos) << nobody.why;
  EXPECT_TRUE(s.opened.empty());
}

TEST(WebSocket, listen_refuses_what_is_not_an_address) {
  WebSocketServer s({}, {});
  std::string error;
  // Not a literal address, so Listen must return false and leave its words in `error`.
  EXPECT_FALSE(s.Listen("localhost; rm -rf /", 0, "/", &error));
  EXPECT_NE(error.find("not an IP address"), std::string::npos) << error;
}

// The hostile clients below speak raw Beast or raw TCP, doing what the well-behaved client
// cannot: sending text, or never finishing the upgrade. Each runs on an io_context of its own,
// polled inside the bounded wait, with a timer of its own besides.
namespace beast = boost::beast;
using tcp = boost::asio::ip::tcp;

TEST(WebSocket, a_text_message_drops_the_client) {
  EchoServer s;
  tcp::endpoint at(boost::asio::ip::make_address("127.0.0.1"), s.server.Port());
  boost::asio::io_context io;
  beast::websocket::stream<beast::tcp_stream> ws(io);
  // One deadline, counted from here, spans the connect, the handshake, the write and the read.
  beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(5));
  // An asio buffer only points at its bytes, so the text must outlive the write; static storage
  // sees to that.
  static const std::string kText = "{\"hello\":1}";
  beast::flat_buffer buffer;
  bool ended = false;
  std::string fault;
  // Each step starts in the handler of the one before, as the stream must be connected before the
  // handshake and open before the write.
  beast::get_lowest_layer(ws).async_connect(at, [&](beast::error_code ec) {
    if (ec) return void(fault = ec.message());
    ws.async_handshake("127.0.0.1", "/rooms", [&](beast::error_code h) {
      if (h) return void(fault = h.message());
      // Sets the kind of the messages written after it, so it has to come before the write.
      ws.text(true);
      ws.async_write(boost::asio::buffer(kText), [&](beast::error_code, size_t) {
        // The read is there to notice the end of the connection; its result does not matter.
        ws.async_read(buffer, [&](beast::error_code, size_t) { ended = true; });
      });
    });
  });
  // Polling inside the condition drives this client once per round, between the server's runs.
  ASSERT_TRUE(Pump(s, {}, [&] {
    io.poll();
    return (ended && !s.closed.empty()) || !fault.empty();
  }));
  // Past this line the wait ended without a fault, so `closed` has an entry and begin() may be
  // read.
  ASSERT_TRUE(fault.empty()) << fault;
  EXPECT_EQ(s.closed.begin()->second, CloseReason::TextMessage);
}

TEST(WebSocket, a_half_open_connection_is_cut_after_the_handshake_timeout) {
  WebSocketLimits limits;
  // Short enough to pass many times over within Pump's five seconds.
  limits.handshakeTimeout = std::chrono::milliseconds(200);
  EchoServer s(limits);
  tcp::endpoint at(boost::asio::ip::make_address("127.0.0.1"), s.server.Port());
  boost::asio::io_context io;
  tcp::socket socket(io);
  // The empty line that ends an HTTP request head is missing, so the server has to go on waiting
  // for more.
  static const std::string kStart = "GET /rooms HTTP/1.1\r\nHost: x\r\n";  // never finished
  char byte = 0;
  bool cut = false;
  std::string fault;
  socket.async_connect(at, [&](boost::system::error_code ec) {
    if (ec) return void(fault = ec.message());
    boost::asio::async_write(
        socket, boost::asio::buffer(kStart), [&](boost::system::error_code, size_t) {
          socket.async_read_some(
              boost::asio::buffer(&byte, 1), [&](boost::system::error_code e, size_t) {
                // The cut may arrive as an orderly end or as a reset, and both count. A byte
                // received, or another error, is a fault.
                cut = e == boost::asio::error::eof || e == boost::asio::error::connection_reset;
                if (!cut) fault = "read: " + e.message();
              });
        });
  });
  ASSERT_TRUE(Pump(s, {}, [&] {
    io.poll();
    return cut || !fault.empty();
  }));
  EXPECT_TRUE(fault.empty()) << fault;
  // The upgrade was never completed, so the opened handler must not have run.
  EXPECT_TRUE(s.opened.empty());
}

}  // namespace
}  // namespace fb::net

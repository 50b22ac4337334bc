// `fusebox serve`'s front over loopback: the site and the rooms on one port, the socket's origin
// check, and hostile clients (floods, oversized and text frames, garbage, half-open connections,
// someone else's seat, input before a match) each dropped or refused while another player's
// match goes on untouched. The server runs on a thread of its own; the test's clients are
// blocking Beast sockets with receive timeouts, so a fault fails a test instead of hanging it.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Boost 1.74's awaitable.hpp uses std::exchange without including <utility> (fixed in 1.75).
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "app/server/Serve.h"
#include "tests/app/server/DotMatch.h"
#include "tests/support/ParamName.h"

namespace fb::server {
namespace {

using namespace online;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Bytes = std::vector<uint8_t>;

// Splits the milliseconds into the seconds and microseconds that a timeval wants: 3000 becomes {3,
// 0} and 1500 becomes {1, 500000}.
void ReceiveTimeout(tcp::socket& s, int ms) {
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  ::setsockopt(s.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

// A server on its own thread with a small site, small limits and the dot match.
struct Running {
  // Listens before the thread starts, so the port is known and clients can connect as soon as the
  // constructor returns, even if Run has not yet been entered. The thread captures this, so the
  // object has to stay where it was built.
  explicit Running(std::vector<std::string> allow = {}) {
    // The process id keeps test programs running side by side out of each other's folder. Within
    // one process the path is the same for each Running, so two must not live at once: the first
    // to go would delete the other's site.
    site = std::filesystem::temp_directory_path() / ("fusebox-site-" + std::to_string(::getpid()));
    std::filesystem::create_directories(site);
    std::ofstream(site / "index.html") << "<!doctype html><title>Fusebox</title>\n";
    ServeSetup s;
    s.siteDir = site;
    // Port 0 lets the system pick a free one; the real number is read back with Port() after
    // Listen.
    s.port = 0;
    s.logRequests = false;
    s.httpIdle = std::chrono::milliseconds(400);
    s.socket.allowedOrigins = std::move(allow);
    // The hostile client that stays silent sleeps 1500 ms, so this limit has to remain well below
    // that, just as the two 400 ms limits have to remain below the 900 ms wait of the half-open
    // test.
    s.socket.idleTimeout = std::chrono::milliseconds(600);
    s.socket.handshakeTimeout = std::chrono::milliseconds(400);
    // The flood row sends up to 400 messages in a tight loop, far over this budget for one second.
    s.socket.maxMessagesPerSecond = 60;
    s.worker.timeScale = 1;
    // Each match the server starts is a DotMatch, so these tests need no real game data. The error
    // string is left unnamed because this factory does not refuse.
    s.match = [](const MatchSetup& m, std::string&) -> std::unique_ptr<RoomMatch> {
      return std::make_unique<DotMatch>(m, 1000000);
    };
    server.emplace(std::move(s));
    std::string error;
    // An EXPECT, because gtest's ASSERT macros return from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(server->Listen(error)) << error;
    port = server->Port();
    thread = std::thread([this] { server->Run(); });
  }
  // The order matters: Stop makes Run return, join waits for that, and only then is the server
  // destroyed, since the thread uses it until the end. A std::thread destroyed while still
  // joinable would terminate the whole test program.
  ~Running() {
    server->Stop();
    thread.join();
    server.reset();
    std::filesystem::remove_all(site);
  }
  std::filesystem::path site;
  // Optional because the server is built from a setup that the constructor's body fills in first,
  // and so that the destructor can end it before the site folder is removed.
  std::optional<Server> server;
  uint16_t port = 0;
  std::thread thread;
};

// What the server answers a raw request, up to the end of its headers ("" when nothing).
std::string Answer(uint16_t port, const std::string& request) {
  asio::io_context io;
  tcp::socket s(io);
  s.connect({asio::ip::make_address("127.0.0.1"), port});
  ReceiveTimeout(s, 3000);
  asio::write(s, asio::buffer(request));
  std::string got;
  char buf[512];
  boost::system::error_code ec;
  // Searches all the text gathered so far, not just the last piece, so a blank line split between
  // two reads is still found. Bytes of the body that arrive with the headers stay in the result.
  while (got.find("\r\n\r\n") == std::string::npos) {
    size_t n = s.read_some(asio::buffer(buf), ec);
    // A closed connection or another read error ends the loop, and whatever came before it is
    // returned; StatusOf turns an empty answer into 0.
    if (ec) break;
    got.append(buf, n);
  }
  return got;
}

// Writes the WebSocket handshake by hand, so that with Answer and StatusOf a test can read the
// plain HTTP status: 101 when the socket opens, 403 when the origin is refused.
std::string Upgrade(uint16_t port, const std::string& origin) {
  std::string r = "GET /rooms HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                  "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
  // An empty origin leaves the header out altogether instead of sending it blank, which is how a
  // client that is no browser looks to the server.
  if (!origin.empty()) r += "Origin: " + origin + "\r\n";
  return r + "\r\n";
}

// In "HTTP/1.1 200 OK" the version and the space take nine characters, so the status is the three
// from index 9. Twelve characters are the least that can hold it; a shorter answer gives 0, which
// matches no expected status.
int StatusOf(const std::string& answer) {
  if (answer.size() < 12) return 0;
  return std::stoi(answer.substr(9, 3));
}

// A player on a blocking WebSocket.
struct Player {
  explicit Player(uint16_t port, const std::string& origin = {}) : ws(io) {
    ws.next_layer().connect({asio::ip::make_address("127.0.0.1"), port});
    ReceiveTimeout(ws.next_layer(), 3000);
    // The decorator edits the upgrade request, so it has to be set before the handshake sends that
    // request.
    if (!origin.empty())
      ws.set_option(websocket::stream_base::decorator(
          [origin](websocket::request_type& r) { r.set(http::field::origin, origin); }));
    ws.binary(true);
    // The result goes into ec instead of being thrown, so the caller has to check ec before using
    // the player. Each later read or write overwrites it, so it tells only of the last call.
    ws.handshake("127.0.0.1", kRoomsPath, ec);
  }
  void Send(const Bytes& b) { ws.write(asio::buffer(b), ec); }
  void Say(const LobbyMessage& m) { Send(Encode(m)); }
  // The next message; nothing once the socket is closed or silent for three seconds.
  std::optional<Bytes> Next() {
    // Each call starts with an empty buffer, and ws.read fills it with one whole message, however
    // many frames it came in.
    beast::flat_buffer buf;
    ws.read(buf, ec);
    if (ec) return std::nullopt;
    auto d = buf.data();
    auto* p = static_cast<const uint8_t*>(d.data());
    return Bytes(p, p + d.size());
  }
  // Reads until a lobby message of kind T comes (others are passed over).
  template <class T>
  std::optional<T> Await(int limit = 200) {
    // The limit counts messages, not time: it stops a wait when the server keeps sending other
    // kinds, such as snapshots during a match. What is passed over is lost, so tests must await
    // messages in the order they arrive.
    for (int i = 0; i < limit; ++i) {
      auto b = Next();
      if (!b) return std::nullopt;
      if (auto m = DecodeLobby(*b); m && std::holds_alternative<T>(*m)) return std::get<T>(*m);
    }
    return std::nullopt;
  }
  std::optional<SnapshotDelta> AwaitSnapshot() {
    for (int i = 0; i < 200; ++i) {
      auto b = Next();
      if (!b) return std::nullopt;
      if (auto m = Decode(*b); m && std::holds_alternative<SnapshotDelta>(*m))
        return std::get<SnapshotDelta>(*m);
    }
    return std::nullopt;
  }
  // True once the server has closed the socket (read until it says so, or three seconds).
  bool Closed() {
    // Messages sent before the cut may still be queued, so they are read and thrown away until the
    // error behind them shows.
    for (int i = 0; i < 10000; ++i) {
      beast::flat_buffer buf;
      ws.read(buf, ec);
      // A closing handshake ends in error::closed, while a connection that is simply dropped shows
      // up as end of file, a reset or a broken pipe. All four count as the server's doing.
      if (ec == websocket::error::closed || ec == asio::error::eof ||
          ec == asio::error::connection_reset || ec == asio::error::broken_pipe)
        return true;
      if (ec) return false;  // a timeout: still open
    }
    return false;
  }
  // Declared before ws because members are built in this order and the stream needs its
  // io_context; it also outlives the stream on destruction.
  asio::io_context io;
  websocket::stream<tcp::socket> ws;
  boost::system::error_code ec;
};

// Fetches a page and opens a room through the same port number. The code from the welcome is
// printed and parsed again, so it must survive the form in which players pass it on. A plain GET
// without upgrade headers gets 426, Upgrade Required.
TEST(Serve, the_site_and_the_rooms_share_one_port) {
  Running r;
  std::string page = Answer(r.port, "GET /index.html HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(StatusOf(page), 200) << page;
  Player p(r.port);
  ASSERT_FALSE(p.ec) << p.ec.message();
  p.Say(CreateRoom{});
  auto w = p.Await<Welcome>();
  ASSERT_TRUE(w.has_value());
  EXPECT_TRUE(ParseRoomCode(ToString(w->code)).has_value());
  // The rooms' path is a socket, not a page.
  EXPECT_EQ(StatusOf(Answer(r.port, "GET /rooms HTTP/1.1\r\nHost: x\r\n\r\n")), 426);
}

struct OriginCase {
  const char* name;
  std::string origin;  // "PORT" stands for the server's port
  int status;
};

class ServeOrigin : public ::testing::TestWithParam<OriginCase> {};

TEST_P(ServeOrigin, only_the_servers_own_pages_and_the_allowed_ones_open_the_rooms) {
  Running r({"https://fusebox.example"});
  std::string origin = GetParam().origin;
  if (auto at = origin.find("PORT"); at != std::string::npos)
    origin.replace(at, 4, std::to_string(r.port));
  EXPECT_EQ(StatusOf(Answer(r.port, Upgrade(r.port, origin))), GetParam().status) << origin;
}

// Scheme, host and port all have to match. The right address with https or with port 1 is refused,
// and so is the allowed origin once a path follows it. A foreign name with the right port is
// refused too, since a page served under a name that resolves to loopback still sends that name.
INSTANTIATE_TEST_SUITE_P(
    Rows, ServeOrigin,
    ::testing::Values(OriginCase{"no_origin_is_no_browser", "", 101},
                      OriginCase{"its_own_address", "http://127.0.0.1:PORT", 101},
                      OriginCase{"localhost_on_loopback", "http://localhost:PORT", 101},
                      OriginCase{"an_allowed_origin", "https://fusebox.example", 101},
                      OriginCase{"another_site", "http://evil.example", 403},
                      OriginCase{"another_port", "http://127.0.0.1:1", 403},
                      OriginCase{"a_name_that_may_rebind", "http://attacker.example:PORT", 403},
                      OriginCase{"https_of_its_own_address", "https://127.0.0.1:PORT", 403},
                      OriginCase{"the_allowed_one_with_a_path", "https://fusebox.example/x", 403}),
    fbtest::ParamName());

// A victim with a running match: it keeps getting snapshots whatever the hostile one does.
struct Victim {
  // Creates a room and starts its match. A constructor cannot use ASSERT, so the outcome is kept
  // in started, and each test asserts it before going on.
  explicit Victim(uint16_t port) : p(port) {
    p.Say(CreateRoom{0, 0, Difficulty::Easy});
    welcome = p.Await<Welcome>().value_or(Welcome{});
    p.Say(StartMatch{});
    started = p.Await<MatchStart>().has_value();
  }
  // Wants two snapshots with a growing frame number, so a server that repeats one frame does not
  // pass. If the first does not come, the second is not waited for.
  bool StillPlays() {
    auto first = p.AwaitSnapshot();
    auto later = first ? p.AwaitSnapshot() : std::nullopt;
    return first && later && later->frame > first->frame;
  }
  Player p;
  // Kept so that a hostile client can be handed the real code and token of this room.
  Welcome welcome;
  bool started = false;
};

struct HostileCase {
  const char* name;
  // Gets the connected hostile player and the victim's welcome; it only misbehaves, and the test
  // does the checking.
  std::function<void(Player&, const Welcome& victim)> act;
};

class ServeHostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(ServeHostile, is_dropped_and_the_other_room_plays_on) {
  Running r;
  Victim v(r.port);
  ASSERT_TRUE(v.started);
  Player h(r.port);
  // The hostile client must first be let in like anyone else, otherwise Closed would pass without
  // its act having caused the drop.
  ASSERT_FALSE(h.ec) << h.ec.message();
  GetParam().act(h, v.welcome);
  EXPECT_TRUE(h.Closed());
  EXPECT_TRUE(v.StillPlays());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ServeHostile,
    ::testing::Values(HostileCase{"flood",
                                  [](Player& h, const Welcome&) {
                                    // Stops at the first failed write, since the server may cut
                                    // the connection long before the 400th message.
                                    for (int i = 0; i < 400 && !h.ec; ++i)
                                      h.Say(SetReady{i % 2 == 0});
                                  }},
                      HostileCase{"oversized_frame",
                                  [](Player& h, const Welcome&) {
                                    // One byte over the limit, so the row tests the boundary
                                    // itself.
                                    h.Send(Bytes(kMaxMessageBytes + 1, 1));
                                  }},
                      HostileCase{"text_frame",
                                  [](Player& h, const Welcome&) {
                                    // Player sets binary frames on connecting; this switches to
                                    // text, so the frame's type is already wrong before its
                                    // contents matter.
                                    h.ws.text(true);
                                    h.ws.write(asio::buffer(std::string("{\"join\":\"all\"}")),
                                               h.ec);
                                  }},
                      HostileCase{"garbage",
                                  [](Player& h, const Welcome&) {
                                    // Goes out as a small binary frame, so neither the frame's
                                    // type nor its size accounts for the drop.
                                    h.Send({0x01, 0x99, 0x00});
                                  }},
                      HostileCase{"a_snapshot_of_its_own",
                                  [](Player& h, const Welcome&) {
                                    // A well-formed message, but of a kind that only the server
                                    // sends. The null base means the delta refers to no earlier
                                    // snapshot.
                                    Snapshot s;
                                    s.frame = 5;
                                    h.Send(Encode(MakeDelta(s, nullptr, 0)));
                                  }},
                      HostileCase{"a_forged_welcome",
                                  [](Player& h, const Welcome& v) {
                                    // Carries the victim's true code and token, so the row shows
                                    // that knowing them does not make a server's message
                                    // acceptable from a client.
                                    h.Say(Welcome{v.code, 1, 0, v.token});
                                  }},
                      HostileCase{"silence_after_the_handshake",
                                  [](Player&, const Welcome&) {
                                    // Neither reads nor answers pings: the idle timeout cuts it.
                                    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                                  }}),
    fbtest::ParamName());

TEST(Serve, half_open_connections_are_cut_and_the_room_plays_on) {
  Running r;
  Victim v(r.port);
  ASSERT_TRUE(v.started);
  // Declared before the sockets so that it is destroyed after them.
  asio::io_context io;
  std::vector<tcp::socket> halves;
  for (int i = 0; i < 20; ++i) {
    tcp::socket s(io);
    s.connect({asio::ip::make_address("127.0.0.1"), r.port});
    // Half a request for the rooms, and never the rest.
    asio::write(s, asio::buffer(std::string("GET /rooms HTTP/1.1\r\nHost: x\r\n")));
    // The sockets are kept in the vector because one that went out of scope would close from this
    // side, and the test could not tell who cut it.
    halves.push_back(std::move(s));
  }
  EXPECT_TRUE(v.StillPlays());
  // More than twice the 400 ms that the server allows for an idle HTTP connection or a handshake.
  std::this_thread::sleep_for(std::chrono::milliseconds(900));
  for (tcp::socket& s : halves) {
    ReceiveTimeout(s, 2000);
    char c;
    boost::system::error_code ec;
    // Wants an end without an answer: a single byte from the server would leave ec clear and fail
    // the check below.
    s.read_some(asio::buffer(&c, 1), ec);
    EXPECT_TRUE(ec == asio::error::eof || ec == asio::error::connection_reset) << ec.message();
  }
  EXPECT_TRUE(v.StillPlays());
}

TEST(Serve, someone_elses_seat_and_input_before_a_match_are_refused_not_taken) {
  Running r;
  Player host(r.port);
  // The host asks for seat 1, the seat the other player then tries to get in two ways: by joining
  // into it and by moving to it.
  host.Say(CreateRoom{1});
  auto w = host.Await<Welcome>();
  ASSERT_TRUE(w.has_value());
  Player other(r.port);
  other.Say(JoinRoom{w->code, std::nullopt, 1});
  auto refused = other.Await<ErrorMessage>();
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->error, LobbyError::SeatTaken);
  // The same socket joins again without naming a seat, so the refusal above must not have closed
  // it. The server chooses the seat, which is why the last check uses mine->seat.
  other.Say(JoinRoom{w->code});
  auto mine = other.Await<Welcome>();
  ASSERT_TRUE(mine.has_value());
  other.Say(TakeSeat{1});
  EXPECT_EQ(other.Await<ErrorMessage>()->error, LobbyError::SeatTaken);
  // The batch is well formed; it is refused with NoMatch because nobody has started one.
  other.Send(Encode(InputBatch{1, 0, {SteerInput::FromDirection({0, 1})}}));
  EXPECT_EQ(other.Await<ErrorMessage>()->error, LobbyError::NoMatch);
  // Still in the room, still its seat's holder.
  other.Say(SetReady{true});
  // Room states sent before the refusals were passed over by the Awaits above, so this one came
  // after the last refusal.
  auto state = other.Await<RoomState>();
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->seats[1].player, w->player);
  EXPECT_EQ(state->seats[mine->seat].player, mine->player);
}

struct LogCase {
  const char* name;
  std::string in, out;
};

class ServeLog : public ::testing::TestWithParam<LogCase> {};

TEST_P(ServeLog, prints_client_text_so_it_can_forge_no_line) {
  EXPECT_EQ(LogSafe(GetParam().in), GetParam().out);
}

// Escapes are written byte by byte as \x and two hex digits. Spaces are escaped so that one path
// cannot look like several fields, and the backslash so that a typed "\x0a" prints as "\x5cx0a"
// and cannot be mistaken for a real newline.
INSTANTIATE_TEST_SUITE_P(
    Rows, ServeLog,
    ::testing::Values(LogCase{"plain", "/index.html?seed=7", "/index.html?seed=7"},
                      LogCase{"newline", "/a\nGET /forged 200", "/a\\x0aGET\\x20/forged\\x20200"},
                      LogCase{"escape_sequence", "/\x1b[2J", "/\\x1b[2J"},
                      LogCase{"backslash", "/a\\x0a", "/a\\x5cx0a"},
                      LogCase{"high_bytes", "/\xd0\x9f", "/\\xd0\\x9f"}),
    fbtest::ParamName());

}  // namespace
}  // namespace fb::server

namespace fb::server {
namespace {

struct SetupCase {
  const char* name;
  std::vector<std::string> args;  // after `fusebox serve`
  const char* error;              // a piece of the refusal; nullptr: taken
};

class ServeSetupFlags : public ::testing::TestWithParam<SetupCase> {};

TEST_P(ServeSetupFlags, takes_what_holds_and_names_what_does_not) {
  // Replays into a folder of the test's own (a row's --replays comes after and wins).
  const auto replays = std::filesystem::temp_directory_path() /
                       ("fusebox-serve-replays-" + std::to_string(::getpid()));
  std::vector<std::string> words{"fusebox", "serve", "--replays", replays.string()};
  words.insert(words.end(), GetParam().args.begin(), GetParam().args.end());
  // Pointers are taken only once words is complete, because a growing vector moves its strings and
  // would leave argv dangling.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  app::Options o;
  std::string error;
  // Parsing has to succeed in each row, the bad ones included: the refusal under test comes from
  // SetupFromOptions, not from the parser.
  ASSERT_TRUE(app::ParseOptions(static_cast<int>(argv.size()), argv.data(), o, error)) << error;
  ServeSetup setup;
  const bool ok = SetupFromOptions(o, setup, error);
  // Removed before the checks, so the folder goes whichever way the test ends; remove_all does not
  // mind if it was not created.
  std::filesystem::remove_all(replays);
  if (!GetParam().error) {
    EXPECT_TRUE(ok) << error;
    return;
  }
  EXPECT_FALSE(ok);
  EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
}

// Even a lone slash after the host counts as a path. The line break comes back escaped in the
// message, as in the log. The last row fails because /dev/null is no directory, so nothing can be
// created under it.
INSTANTIATE_TEST_SUITE_P(
    Rows, ServeSetupFlags,
    ::testing::Values(
        SetupCase{"two_origins",
                  {"--allow-origin", "https://a.example", "--allow-origin", "http://10.0.0.2:8080"},
                  nullptr},
        SetupCase{"an_origin_with_a_path",
                  {"--allow-origin", "https://a.example/"},
                  "--allow-origin takes an origin"},
        SetupCase{"a_bare_name", {"--allow-origin", "a.example"}, "--allow-origin takes"},
        SetupCase{"an_origin_with_a_line_break",
                  {"--allow-origin", "https://a\n.example"},
                  "https://a\\x0a.example"},
        SetupCase{"redis_alone", {"--redis", "redis://127.0.0.1:6379"}, "public-url"},
        SetupCase{"replays_under_a_file", {"--replays", "/dev/null/replays"}, "--replays"}),
    fbtest::ParamName());

// A load test from one machine needs more sockets and more rooms from one address than a
// server's defaults allow; without the flags the defaults stand.
TEST(Serve, the_load_flags_reach_the_sockets_and_the_rooms_budget) {
  // Uses EXPECT because ASSERT cannot return from a lambda that yields a value.
  auto setupOf = [](std::vector<std::string> words) {
    words.insert(words.begin(), {"fusebox", "serve"});
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    app::Options o;
    std::string error;
    EXPECT_TRUE(app::ParseOptions(static_cast<int>(argv.size()), argv.data(), o, error)) << error;
    ServeSetup setup;
    EXPECT_TRUE(SetupFromOptions(o, setup, error)) << error;
    return setup;
  };
  const ServeSetup loaded = setupOf({"--max-players", "1500", "--rooms-per-address", "300"});
  EXPECT_EQ(loaded.socket.maxConnections, 1500u);
  EXPECT_EQ(loaded.rooms.roomsPerAddress, 300.0);
  // One flag sets both budgets, the rooms held at once and the rooms made per minute; otherwise a
  // load test would stall on the second.
  EXPECT_EQ(loaded.rooms.roomsPerAddressPerMinute, 300.0);
  const ServeSetup plain = setupOf({});
  // Compared with freshly built limits instead of numbers, so changing a default does not break
  // the test.
  EXPECT_EQ(plain.socket.maxConnections, net::WebSocketLimits{}.maxConnections);
  EXPECT_EQ(plain.rooms.roomsPerAddress, RoomsLimits{}.roomsPerAddress);
  EXPECT_EQ(plain.rooms.roomsPerAddressPerMinute, RoomsLimits{}.roomsPerAddressPerMinute);
}

// The path is added to a bare address, with no doubled slash when one is already there, and an
// address that already ends in the path stays as it is.
TEST(Serve, a_room_elsewhere_is_sent_with_the_rooms_path) {
  EXPECT_EQ(RoomsUrl("ws://10.0.0.3:8080"), "ws://10.0.0.3:8080/rooms");
  EXPECT_EQ(RoomsUrl("ws://10.0.0.3:8080/"), "ws://10.0.0.3:8080/rooms");
  EXPECT_EQ(RoomsUrl("wss://play.example/fusebox/rooms"), "wss://play.example/fusebox/rooms");
}

}  // namespace
}  // namespace fb::server

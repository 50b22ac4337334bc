// `fusebox serve`'s rooms under hostile clients on loopback: how far apart a player's snapshots
// arrive (they leave the worker every two frames, 33 ms) while other connections flood the
// server with messages until it drops them, and reconnect to flood again, or hold connections
// half-open. The front is the real one (the site, the WebSocket, the lobby, a forked worker per
// room); the room's match is a still one, so what is measured is the front's and the wire's
// part, not the game's frame.
//
//   build/release/bench/bench_rooms --benchmark_repetitions=5
// Counters: gap_median_ms, gap_max_ms (between two snapshots of the player), dropped (the
// attackers the server cut in the run).
//
// BM_RoomStart: from a room's start to its player's first snapshot with the game's own match,
// the map loaded once in the front beforehand (as serve does; /1) or in each worker after its
// fork (/0). The load stays in the process once made, so run each in a process of its own:
//   bench_rooms --benchmark_filter=BM_RoomStart/0
//   bench_rooms --benchmark_filter=BM_RoomStart/1
// On 2027-01-05 (release, load average about 60, three runs of each alternated) both took 84 to
// 88 ms: the map's baked mesh is quick to read, and a worker builds its scene either way. The
// load in the front is kept for what it does say: a map that does not load stops serve at once.
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/time.h>
#include <algorithm>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

// Boost 1.74's awaitable.hpp uses std::exchange without including <utility> (fixed in 1.75).
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "app/server/OnlineRoomMatch.h"
#include "app/server/Serve.h"
#include "engine/EngineTypes.h"
#include "engine/log/Log.h"
#include "engine/serial/Registry.h"
#include "game/GameTypes.h"

namespace {

using namespace fb;
using namespace fb::online;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

class StillMatch : public server::RoomMatch {
 public:
  void Step(const std::array<SteerInput, kRoomSeats>&) override { ++_frame; }
  void SetHuman(int, bool) override {}
  Snapshot TakeSnapshot() const override {
    Snapshot s;
    s.frame = static_cast<uint32_t>(_frame);
    s.clock = static_cast<uint32_t>(_frame);
    s.phase = MatchPhase::Playing;
    s.characters.resize(kRoomSeats);
    s.generators.resize(6);
    s.cages.resize(4);
    s.exits.resize(2);
    return s;
  }
  bool Over() const override { return false; }
  SeatResult ResultFor(int) const override { return {}; }
  bool SaveReplay(const std::filesystem::path&, std::string&) const override { return true; }

 private:
  long long _frame = 0;
};

void BM_SnapshotGapUnderAttack(benchmark::State& state) {
  const int attackers = static_cast<int>(state.range(0));
  const bool halfOpen = state.range(1) != 0;
  auto site = std::filesystem::temp_directory_path() / "fusebox-bench-rooms-site";
  std::filesystem::create_directories(site);
  std::ofstream(site / "index.html") << "<!doctype html>\n";
  server::ServeSetup setup;
  setup.siteDir = site;
  setup.port = 0;
  setup.logRequests = false;
  setup.match = [](const server::MatchSetup&, std::string&) {
    return std::unique_ptr<server::RoomMatch>(std::make_unique<StillMatch>());
  };
  server::Server srv(std::move(setup));
  std::string error;
  if (!srv.Listen(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const uint16_t port = srv.Port();
  std::thread serving([&] { srv.Run(); });
  const tcp::endpoint at(asio::ip::make_address("127.0.0.1"), port);

  // The player: makes a room alone and starts it.
  asio::io_context io;
  websocket::stream<tcp::socket> player(io);
  player.next_layer().connect(at);
  player.binary(true);
  player.handshake("127.0.0.1", server::kRoomsPath);
  player.write(asio::buffer(Encode(CreateRoom{})));
  player.write(asio::buffer(Encode(StartMatch{})));

  std::atomic<bool> stop{false};
  std::atomic<long> dropped{0};
  std::vector<std::thread> attacking;
  for (int a = 0; a < attackers; ++a) {
    attacking.emplace_back([&] {
      asio::io_context aio;
      while (!stop) {
        boost::system::error_code ec;
        if (halfOpen) {
          // Half a request, then nothing until the server gives up on it.
          tcp::socket s(aio);
          s.connect(at, ec);
          asio::write(s, asio::buffer(std::string("GET /rooms HTTP/1.1\r\n")), ec);
          timeval tv{0, 200000};
          ::setsockopt(s.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
          char c;
          do {
            ec.clear();
            s.read_some(asio::buffer(&c, 1), ec);
          } while (!stop && (ec == asio::error::would_block || ec == asio::error::try_again));
          if (!stop) ++dropped;
          continue;
        }
        websocket::stream<tcp::socket> ws(aio);
        ws.next_layer().connect(at, ec);
        if (!ec) ws.handshake("127.0.0.1", server::kRoomsPath, ec);
        ws.binary(true);
        const auto bytes = Encode(SetReady{true});
        while (!ec && !stop) ws.write(asio::buffer(bytes), ec);
        if (!stop) ++dropped;
      }
    });
  }

  std::vector<double> gaps;
  auto last = std::chrono::steady_clock::now();
  bool first = true;
  for (auto _ : state) {
    beast::flat_buffer buf;
    player.read(buf);
    auto d = buf.data();
    std::span<const uint8_t> bytes(static_cast<const uint8_t*>(d.data()), d.size());
    if (IsLobbyMessage(bytes)) continue;
    auto now = std::chrono::steady_clock::now();
    if (!first) gaps.push_back(std::chrono::duration<double, std::milli>(now - last).count());
    first = false;
    last = now;
  }
  stop = true;
  for (auto& t : attacking) t.join();
  srv.Stop();
  serving.join();
  std::sort(gaps.begin(), gaps.end());
  if (!gaps.empty()) {
    state.counters["gap_median_ms"] = gaps[gaps.size() / 2];
    state.counters["gap_max_ms"] = gaps.back();
  }
  state.counters["dropped"] = static_cast<double>(dropped.load());
  std::filesystem::remove_all(site);
}
// {attackers, half-open}: none, flooders, connections held half-open.
BENCHMARK(BM_SnapshotGapUnderAttack)
    ->Args({0, 0})
    ->Args({16, 0})
    ->Args({16, 1})
    ->Iterations(150)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_RoomStart(benchmark::State& state) {
  std::string error;
  if (state.range(0) != 0) {
    if (!server::PrepareRoomMatches("Game2", error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  } else if (!ComponentRegistry::Find("Character")) {
    // What PrepareRoomMatches does but the load.
    RegisterEngineTypes();
    RegisterGameTypes();
    Log::ClearSinks();
  }
  auto site = std::filesystem::temp_directory_path() / "fusebox-bench-rooms-start";
  std::filesystem::create_directories(site);
  std::ofstream(site / "index.html") << "<!doctype html>\n";
  server::ServeSetup setup;
  setup.siteDir = site;
  setup.port = 0;
  setup.logRequests = false;
  setup.rooms.roomsPerAddress = 1e9;
  setup.rooms.joinsPerConnection = 1e9;
  setup.match = server::OnlineRoomMatch;
  server::Server srv(std::move(setup));
  if (!srv.Listen(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::thread serving([&] { srv.Run(); });
  asio::io_context io;
  websocket::stream<tcp::socket> player(io);
  player.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), srv.Port()));
  player.binary(true);
  player.handshake("127.0.0.1", server::kRoomsPath);
  for (auto _ : state) {
    player.write(asio::buffer(Encode(CreateRoom{})));
    player.write(asio::buffer(Encode(StartMatch{})));
    for (;;) {
      beast::flat_buffer buf;
      player.read(buf);
      auto d = buf.data();
      std::span<const uint8_t> bytes(static_cast<const uint8_t*>(d.data()), d.size());
      if (!IsLobbyMessage(bytes)) break;
    }
    state.PauseTiming();
    player.write(asio::buffer(Encode(LeaveRoom{})));
    state.ResumeTiming();
  }
  srv.Stop();
  serving.join();
  std::filesystem::remove_all(site);
}
BENCHMARK(BM_RoomStart)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

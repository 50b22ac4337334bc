// Rooms' matches in forked workers, as the front sees them: a player's inputs steer its own seat
// only, snapshots come as deltas against the frame the player acknowledged, the end brings every
// seat's result and a replay under the server's own name, and a worker that dies or is stopped
// takes its room only. The match here is a small stand-in (a dot per seat that the inputs move,
// over after a fixed number of frames): the plumbing is under test, the game's match has tests
// of its own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

// Boost 1.74's awaitable.hpp uses std::exchange without including <utility> (fixed in 1.75).
#include <utility>

#include <boost/asio/io_context.hpp>

#include "app/server/RoomWorker.h"
#include "app/server/Rooms.h"
#include "tests/app/server/DotMatch.h"

namespace fb::server {
namespace {

using namespace online;
using Bytes = std::vector<uint8_t>;

// A match whose first frame never ends.
class StuckMatch : public DotMatch {
 public:
  using DotMatch::DotMatch;
  void Step(const std::array<SteerInput, kRoomSeats>&) override {
    std::this_thread::sleep_for(std::chrono::hours(1));
  }
};

// A front without sockets: Rooms and RoomWorkers on one io_context, connections faked.
struct Front {
  explicit Front(long long length, double timeScale = 10, bool stuck = false,
                 std::chrono::milliseconds silence = std::chrono::milliseconds(3000))
      : dir(std::filesystem::temp_directory_path() /
            ("fusebox-workers-" + std::to_string(::getpid()))),
        workers(
            io,
            [length, stuck](const MatchSetup& s, std::string&) -> std::unique_ptr<RoomMatch> {
              if (stuck) return std::make_unique<StuckMatch>(s, length);
              return std::make_unique<DotMatch>(s, length);
            },
            Options(timeScale, silence)),
        rooms({.send =
                   [this](ConnectionId id, std::span<const uint8_t> b) {
                     inbox[id].emplace_back(b.begin(), b.end());
                   },
               .seed = [] { return 99u; }},
              workers.Host()) {
    workers.Connect(rooms);
  }
  ~Front() { std::filesystem::remove_all(dir); }

  WorkerOptions Options(double timeScale, std::chrono::milliseconds silence) {
    std::filesystem::create_directories(dir);
    WorkerOptions o;
    o.timeScale = timeScale;
    o.replayDir = dir;
    o.replayPrefix = "T";
    o.silence = silence;
    return o;
  }

  // Connection `host` makes a room and starts it alone in `seat`; its code.
  RoomCode StartAlone(ConnectionId host, uint8_t seat) {
    rooms.Opened(host, "10.0.0." + std::to_string(host));
    rooms.Message(host, Encode(CreateRoom{seat, 0, Difficulty::Easy}));
    rooms.Message(host, Encode(StartMatch{}));
    for (const auto& b : inbox[host])
      if (auto m = DecodeLobby(b); m && std::holds_alternative<Welcome>(*m))
        return std::get<Welcome>(*m).code;
    ADD_FAILURE() << "no room made";
    return {};
  }

  // Runs until `done` holds; false after about five seconds.
  bool Pump(const std::function<bool()>& done) {
    for (int i = 0; i < 2500; ++i) {
      if (done()) return true;
      io.restart();
      if (io.run_for(std::chrono::milliseconds(2)) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      workers.Tick();
    }
    return done();
  }

  std::vector<SnapshotDelta> Snapshots(ConnectionId id) const {
    std::vector<SnapshotDelta> out;
    auto it = inbox.find(id);
    if (it == inbox.end()) return out;
    for (const Bytes& b : it->second)
      if (auto m = Decode(b); m && std::holds_alternative<SnapshotDelta>(*m))
        out.push_back(std::get<SnapshotDelta>(*m));
    return out;
  }
  template <class T>
  std::optional<T> Lobby(ConnectionId id) const {
    auto it = inbox.find(id);
    if (it == inbox.end()) return std::nullopt;
    std::optional<T> found;
    for (const Bytes& b : it->second)
      if (auto m = DecodeLobby(b); m && std::holds_alternative<T>(*m)) found = std::get<T>(*m);
    return found;
  }

  std::filesystem::path dir;
  boost::asio::io_context io;
  std::map<ConnectionId, std::vector<Bytes>> inbox;
  RoomWorkers workers;
  Rooms rooms;
};

TEST(RoomWorkers, a_players_inputs_steer_its_own_seat_and_snapshots_follow_its_acknowledgements) {
  Front f(100000, 1);
  f.StartAlone(1, 3);
  ASSERT_EQ(f.workers.Running(), 1u);
  ASSERT_TRUE(f.Pump([&] { return !f.Snapshots(1).empty(); }));
  // Whole until the player acknowledges one.
  EXPECT_EQ(f.Snapshots(1).front().baseFrame, 0u);
  const uint32_t ack = f.Snapshots(1).back().frame;
  InputBatch batch{1, ack, std::vector<SteerInput>(8, SteerInput::FromDirection({1, 0}))};
  f.rooms.Message(1, Encode(batch));
  size_t seen = f.Snapshots(1).size();
  ASSERT_TRUE(f.Pump([&] {
    auto s = f.Snapshots(1);
    return s.size() > seen + 4 && s.back().lastInputSeq == 8;
  }));
  // Every snapshot after the acknowledgement is a delta on it, and it names our seat's dot
  // only among the characters: nobody else's moved.
  bool moved = false, onAck = false;
  for (const SnapshotDelta& d : f.Snapshots(1)) {
    // Those sent before the batch came are whole; from the first on the baseline, all are.
    onAck = onAck || d.baseFrame == ack;
    if (!onAck) continue;
    EXPECT_EQ(d.baseFrame, ack);
    for (const auto& c : d.characters) {
      EXPECT_EQ(c.index, 3) << "frame " << d.frame;
      if (c.position && c.position->x > 0) moved = true;
    }
  }
  EXPECT_TRUE(onAck);
  EXPECT_TRUE(moved);
  // Two frames apart: 30 a second at the game's 60.
  auto s = f.Snapshots(1);
  for (size_t i = 1; i < s.size(); ++i) EXPECT_EQ(s[i].frame - s[i - 1].frame, 2u);
}

TEST(RoomWorkers, an_acknowledgement_of_a_frame_never_sent_gets_a_whole_snapshot) {
  Front f(100000, 1);
  f.StartAlone(1, 0);
  ASSERT_TRUE(f.Pump([&] { return f.Snapshots(1).size() >= 2; }));
  f.rooms.Message(1, Encode(InputBatch{1, 0x7fffffff, {SteerInput{}}}));
  size_t seen = f.Snapshots(1).size();
  ASSERT_TRUE(f.Pump([&] { return f.Snapshots(1).size() > seen + 2; }));
  for (size_t i = seen; i < f.Snapshots(1).size(); ++i) EXPECT_EQ(f.Snapshots(1)[i].baseFrame, 0u);
}

TEST(RoomWorkers, the_end_brings_every_seats_result_and_the_replay_under_the_servers_name) {
  Front f(60, 20);
  RoomCode code = f.StartAlone(1, 2);
  RoomId room = *f.rooms.RoomOf(code);
  ASSERT_TRUE(f.Pump([&] { return f.Lobby<MatchEnd>(1).has_value(); }));
  auto end = f.Lobby<MatchEnd>(1);
  EXPECT_EQ(end->seat, 2);
  EXPECT_EQ(end->results[0].outcome, SeatOutcome::Lost);
  EXPECT_EQ(end->results[2].reward, 200);
  EXPECT_EQ(Winners(*end), (std::vector<int>{1, 2, 3, 4}));
  std::filesystem::path file = f.workers.ReplayFile(room, code);
  EXPECT_EQ(file.filename().string(), "T-000001-" + ToString(code) + ".json");
  ASSERT_TRUE(f.Pump([&] { return f.workers.Running() == 0 && std::filesystem::exists(file); }));
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "seed 99 frames 60 x0 0\n");
}

TEST(RoomWorkers, a_worker_that_dies_ends_its_room_only) {
  Front f(100000, 1);
  RoomCode first = f.StartAlone(1, 0);
  f.StartAlone(2, 0);
  ASSERT_EQ(f.workers.Running(), 2u);
  ASSERT_TRUE(f.Pump([&] { return !f.Snapshots(1).empty() && !f.Snapshots(2).empty(); }));
  int pid = f.workers.ProcessOf(*f.rooms.RoomOf(first));
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGKILL);
  ASSERT_TRUE(f.Pump([&] { return f.Lobby<ErrorMessage>(1).has_value(); }));
  EXPECT_EQ(f.Lobby<ErrorMessage>(1)->error, LobbyError::RoomEnded);
  EXPECT_FALSE(f.rooms.RoomOf(first).has_value());
  // The other room plays on.
  size_t seen = f.Snapshots(2).size();
  ASSERT_TRUE(f.Pump([&] { return f.Snapshots(2).size() > seen + 3; }));
  EXPECT_FALSE(f.Lobby<ErrorMessage>(2).has_value());
  EXPECT_EQ(f.workers.Running(), 1u);
}

TEST(RoomWorkers, a_worker_that_hangs_is_killed_and_its_room_told) {
  Front f(100000, 1, true, std::chrono::milliseconds(200));
  RoomCode code = f.StartAlone(1, 0);
  int pid = f.workers.ProcessOf(*f.rooms.RoomOf(code));
  ASSERT_TRUE(f.Pump([&] { return f.Lobby<ErrorMessage>(1).has_value(); }));
  EXPECT_EQ(f.Lobby<ErrorMessage>(1)->error, LobbyError::RoomEnded);
  ASSERT_TRUE(f.Pump([&] { return ::kill(pid, 0) != 0 && errno == ESRCH; }));
}

TEST(RoomWorkers, a_room_that_goes_stops_its_worker_and_the_process_is_reaped) {
  Front f(100000, 1);
  RoomCode code = f.StartAlone(1, 0);
  RoomId room = *f.rooms.RoomOf(code);
  int pid = f.workers.ProcessOf(room);
  f.rooms.Message(1, Encode(LeaveRoom{}));
  EXPECT_EQ(f.workers.Running(), 0u);
  // Ended and reaped: not even a zombie is left.
  ASSERT_TRUE(f.Pump([&] { return ::kill(pid, 0) != 0 && errno == ESRCH; }));
}

TEST(RoomWorkers, a_seat_left_to_the_computer_gets_no_snapshots_and_a_return_starts_whole) {
  Front f(100000, 1);
  RoomCode code = f.StartAlone(1, 4);
  ASSERT_TRUE(f.Pump([&] { return !f.Snapshots(1).empty(); }));
  auto welcome = f.Lobby<Welcome>(1);
  f.rooms.Closed(1);
  f.rooms.Opened(5, "10.0.0.1");
  f.rooms.Message(5, Encode(JoinRoom{code, welcome->token}));
  ASSERT_TRUE(f.Lobby<MatchStart>(5).has_value());
  EXPECT_EQ(f.Lobby<MatchStart>(5)->seat, 4);
  ASSERT_TRUE(f.Pump([&] { return !f.Snapshots(5).empty(); }));
  EXPECT_EQ(f.Snapshots(5).front().baseFrame, 0u);
}

}  // namespace
}  // namespace fb::server

// The real `fusebox serve` with the game's own match: a room played to its end leaves a replay
// that `fusebox run --replay` plays to the same result, and SIGTERM ends the server with its
// rooms' workers.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Boost 1.74's awaitable.hpp uses std::exchange without including <utility> (fixed in 1.75).
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "game/online/Lobby.h"

extern char** environ;

namespace fb::online {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
namespace fs = std::filesystem;

// `fusebox serve` as a child process; its standard output read for the port.
struct ServeProcess {
  explicit ServeProcess(const std::vector<std::string>& extra) {
    dir = fs::temp_directory_path() / ("fusebox-serve-program-" + std::to_string(::getpid()));
    fs::create_directories(dir / "site");
    std::ofstream(dir / "site" / "index.html") << "<!doctype html>\n";
    std::vector<std::string> args{FUSEBOX_BIN, "serve",
                                  "--port",    "0",
                                  "--dir",     (dir / "site").string(),
                                  "--replays", (dir / "replays").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    EXPECT_EQ(posix_spawn(&pid, FUSEBOX_BIN, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    output = ::fdopen(out[0], "r");
    char line[1024];
    std::regex at(R"(http://127\.0\.0\.1:(\d+)/)");
    while (port == 0 && std::fgets(line, sizeof line, output)) {
      std::cmatch m;
      if (std::regex_search(line, m, at)) port = static_cast<uint16_t>(std::stoi(m[1]));
    }
    // The rest of its output is drained so that the server never blocks on a full pipe.
    drain = std::thread([this] {
      char buf[4096];
      // read(2), not fread: what the server says arrives as it says it.
      for (ssize_t n; (n = ::read(::fileno(output), buf, sizeof buf)) > 0;) {
        std::lock_guard<std::mutex> hold(lock);
        said.append(buf, static_cast<size_t>(n));
      }
    });
  }
  ~ServeProcess() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    drain.join();
    std::fclose(output);
    fs::remove_all(dir);
  }
  // SIGTERM, then the exit status (-1 when it did not end within ten seconds).
  int Terminate() {
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 1000; ++i) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }
  std::vector<int> Children() const {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<int> out;
    for (int c; in >> c;) out.push_back(c);
    return out;
  }
  fs::path dir;
  pid_t pid = 0;
  FILE* output = nullptr;
  uint16_t port = 0;
  std::mutex lock;
  std::string said;  // its standard output after the first line
  std::thread drain;
};

struct Player {
  explicit Player(uint16_t port) : ws(io) {
    ws.next_layer().connect({asio::ip::make_address("127.0.0.1"), port});
    timeval tv{20, 0};
    ::setsockopt(ws.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ws.binary(true);
    ws.handshake("127.0.0.1", "/rooms");
  }
  void Say(const LobbyMessage& m) { ws.write(asio::buffer(Encode(m))); }
  // The next lobby message of kind T, acknowledging snapshots as they come; nothing on a
  // timeout or a close.
  template <class T>
  std::optional<T> Await(int& snapshots) {
    for (;;) {
      beast::flat_buffer buf;
      boost::system::error_code ec;
      ws.read(buf, ec);
      if (ec) return std::nullopt;
      auto d = buf.data();
      std::span<const uint8_t> bytes(static_cast<const uint8_t*>(d.data()), d.size());
      if (auto m = Decode(bytes); m && std::holds_alternative<SnapshotDelta>(*m)) {
        ++snapshots;
        if constexpr (std::is_same_v<T, SnapshotDelta>) return std::get<SnapshotDelta>(*m);
      }
      if constexpr (!std::is_same_v<T, SnapshotDelta>) {
        if (auto m = DecodeLobby(bytes); m && std::holds_alternative<T>(*m)) return std::get<T>(*m);
      }
    }
  }
  asio::io_context io;
  websocket::stream<tcp::socket> ws;
};

TEST(ServeProgram, a_room_played_to_its_end_leaves_a_replay_that_plays_the_same) {
  ServeProcess serve({"--time-scale", "100"});
  ASSERT_GT(serve.port, 0);
  Player p(serve.port);
  p.Say(CreateRoom{1, 0, Difficulty::Hard});
  int snapshots = 0;
  auto w = p.Await<Welcome>(snapshots);
  ASSERT_TRUE(w.has_value());
  p.Say(StartMatch{});
  auto start = p.Await<MatchStart>(snapshots);
  ASSERT_TRUE(start.has_value());
  EXPECT_EQ(start->seat, 1);
  auto end = p.Await<MatchEnd>(snapshots);
  ASSERT_TRUE(end.has_value());
  EXPECT_GT(snapshots, 10);
  EXPECT_NE(end->results[1].outcome, SeatOutcome::Unfinished);
  EXPECT_EQ(end->results[0].outcome == SeatOutcome::Won,
            end->results[1].outcome == SeatOutcome::Lost);

  // The replay, under the server's own name, plays to the same end.
  fs::path replay;
  for (int i = 0; i < 500 && replay.empty(); ++i) {
    if (fs::exists(serve.dir / "replays"))
      for (const auto& e : fs::directory_iterator(serve.dir / "replays"))
        if (e.path().extension() == ".json") replay = e.path();  // written whole, then renamed
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(replay.empty());
  EXPECT_NE(replay.filename().string().find("-000001-" + ToString(w->code) + ".json"),
            std::string::npos)
      << replay;
  std::string command = std::string(FUSEBOX_BIN) + " run --replay " + replay.string() + " 2>&1";
  FILE* run = ::popen(command.c_str(), "r");
  ASSERT_NE(run, nullptr);
  std::string out;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, run)) out.append(buf, n);
  EXPECT_EQ(::pclose(run), 0) << out;
  EXPECT_NE(out.find("Result:"), std::string::npos) << out;
  // The server's output is its own: the room's line, none of the match's diary.
  std::lock_guard<std::mutex> hold(serve.lock);
  EXPECT_NE(serve.said.find("room " + ToString(w->code) + " made"), std::string::npos)
      << serve.said;
  EXPECT_EQ(serve.said.find("Game started"), std::string::npos) << serve.said;
}

TEST(ServeProgram, sigterm_ends_the_server_and_its_rooms_workers) {
  ServeProcess serve({});
  ASSERT_GT(serve.port, 0);
  Player p(serve.port);
  p.Say(CreateRoom{});
  int snapshots = 0;
  ASSERT_TRUE(p.Await<Welcome>(snapshots).has_value());
  p.Say(StartMatch{});
  ASSERT_TRUE(p.Await<SnapshotDelta>(snapshots).has_value());
  std::vector<int> workers = serve.Children();
  ASSERT_EQ(workers.size(), 1u);
  EXPECT_EQ(serve.Terminate(), 0);
  // The worker was reaped by the server before it exited: no such process is left.
  EXPECT_NE(::kill(workers[0], 0), 0);
}

}  // namespace
}  // namespace fb::online

#pragma once
// A room's match in a worker process of its own (the reasons are at the top of
// engine/net/WebSocketServer.h): the front forks one when a room starts (serve has loaded the map
// once before the first: OnlineRoomMatch.h), and the two talk over a socketpair of sequenced
// packets, one message a packet:
//   front -> worker   [1, seat] InputBatch        a player's inputs, decoded once by the front
//                     [2, seat, 0|1]              the seat left to a computer player / taken back
//   worker -> front   [1, seat] SnapshotDelta     for that seat's player, sent on as it is
//                     [2] MatchEnd                every seat's result (the seat field unused)
//                     [3]                         alive (every second, players or none)
// The worker steps the match at its fixed step in real time (scaled by timeScale), takes each
// person's input through an InputQueue, and sends each person a SnapshotDelta against the frame
// the person last acknowledged, every `snapshotEvery` frames. At the end it sends the results,
// saves the replay and exits. A worker that crashes, hangs (no packet for `silence`) or is killed
// ends its room only: the front sees the socket close without a result and tells the room.
// Workers die with the front (PR_SET_PDEATHSIG) and on SIGTERM; the front reaps them.
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/server/Rooms.h"
#include "game/online/Lobby.h"
#include "game/online/Messages.h"

namespace boost::asio {
class io_context;
}

namespace fb::server {

// The match a worker runs: app/headless/OnlineMatch in `fusebox serve`, a small stand-in in the
// tests of the plumbing.
class RoomMatch {
 public:
  virtual ~RoomMatch() = default;
  virtual void Step(const std::array<online::SteerInput, online::kRoomSeats>& inputs) = 0;
  virtual void SetHuman(int seat, bool human) = 0;
  virtual online::Snapshot TakeSnapshot() const = 0;
  virtual bool Over() const = 0;
  virtual online::SeatResult ResultFor(int seat) const = 0;
  virtual bool SaveReplay(const std::filesystem::path& file, std::string& error) const = 0;
};

using RoomMatchFactory =
    std::function<std::unique_ptr<RoomMatch>(const MatchSetup&, std::string& error)>;

struct WorkerOptions {
  std::chrono::microseconds step{16667};  // one frame of the match (the game's 1/60 s)
  double timeScale = 1.0;                 // (0, 100]: > 1 plays faster than real time (tests)
  int snapshotEvery = 2;                  // frames between snapshots: 30 a second at 1/60 s
  std::filesystem::path replayDir;        // "" saves no replays
  std::string replayPrefix;  // the server's start time, so that a restart overwrites nothing
  std::chrono::milliseconds silence{10000};  // a worker quiet this long is killed
};

// The front's side: forks workers, carries packets, and reports to the rooms.
class RoomWorkers {
 public:
  RoomWorkers(boost::asio::io_context& io, RoomMatchFactory factory, WorkerOptions options);
  ~RoomWorkers();  // ends every worker (SIGTERM) and reaps it
  RoomWorkers(const RoomWorkers&) = delete;
  RoomWorkers& operator=(const RoomWorkers&) = delete;

  // Where the workers' news goes (set before the first Start).
  void Connect(Rooms& rooms) { _rooms = &rooms; }
  // The MatchHost to give the rooms.
  MatchHost Host();

  bool Start(const MatchSetup& setup, std::string& error);
  void Input(RoomId room, int seat, std::span<const uint8_t> batch);
  void Seat(RoomId room, int seat, bool human);
  void Stop(RoomId room);
  // Kills workers that have gone quiet and reaps those that ended. Call a few times a second.
  void Tick();
  size_t Running() const { return _workers.size(); }
  // The worker's process id, for the tests that crash one (0: none).
  int ProcessOf(RoomId room) const;

  // The file a room's replay is saved as.
  std::filesystem::path ReplayFile(RoomId room, const online::RoomCode& code) const;

  struct Worker;

 private:
  void Read(RoomId room);
  bool Drain(RoomId room);  // false once the worker is gone
  void Ended(RoomId room);
  boost::asio::io_context& _io;
  RoomMatchFactory _factory;
  WorkerOptions _options;
  Rooms* _rooms = nullptr;
  std::map<RoomId, std::unique_ptr<Worker>> _workers;
  std::vector<int> _exited;  // processes whose socket closed, not yet reaped
};

// The worker's loop (in the child after the fork; exposed for the tests that run it in-process
// over a socketpair). Returns the process's exit code.
int RunWorker(int fd, const MatchSetup& setup, RoomMatch& match, const WorkerOptions& options);

}  // namespace fb::server

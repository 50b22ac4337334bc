#include "app/server/RoomWorker.h"

#include <fcntl.h>
#include <sys/poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <deque>

// Boost 1.74's awaitable.hpp uses std::exchange without including <utility> (fixed in 1.75).
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include "game/online/InputQueue.h"

namespace fb::server {

using namespace online;
namespace asio = boost::asio;

namespace {

// Packet kinds, front to worker and worker to front.
constexpr uint8_t kToInput = 1, kToSeat = 2;
constexpr uint8_t kFromSnapshot = 1, kFromEnd = 2, kFromAlive = 3;
// The worker says it is alive at least this often, players or none.
constexpr auto kAliveEvery = std::chrono::seconds(1);
constexpr size_t kMaxPacket = 2048;
// Snapshots kept as baselines: two seconds at 30 a second, longer than any acknowledgement
// worth a delta takes.
constexpr size_t kHistory = 64;

bool SendPacket(int fd, uint8_t kind, int seat, std::span<const uint8_t> body, bool wait) {
  std::vector<uint8_t> packet;
  packet.reserve(body.size() + 2);
  packet.push_back(kind);
  if (seat >= 0) packet.push_back(static_cast<uint8_t>(seat));
  packet.insert(packet.end(), body.begin(), body.end());
  for (;;) {
    ssize_t n = ::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL | (wait ? 0 : MSG_DONTWAIT));
    if (n >= 0) return true;
    if (errno != EINTR) return false;
  }
}

// Closes every descriptor but `keep` and the standard three: the child must not hold the
// front's sockets open (a client the front drops would stay connected through it).
void CloseInherited(int keep) {
  if (keep > 3) ::close_range(3, static_cast<unsigned>(keep - 1), 0);
  ::close_range(static_cast<unsigned>(keep + 1), ~0u, 0);
  if (keep != 3) ::close(3);
}

std::filesystem::path ReplayPath(const WorkerOptions& o, RoomId room, const RoomCode& code) {
  char number[24];
  std::snprintf(number, sizeof number, "%06llu", static_cast<unsigned long long>(room));
  std::string name = o.replayPrefix.empty() ? "" : o.replayPrefix + "-";
  return o.replayDir / (name + number + "-" + ToString(code) + ".json");
}

// How a worker kept time: every frame from the moment it was due to the moment its snapshots
// went out, in 0.1 ms bins (the last holds 100 ms and more), and the frames skipped when the
// match fell more than a few behind. Printed as one line when the match ends, for the capacity
// benchmark (bench/online/rooms.sh) to add up over every room.
struct TickCount {
  std::array<uint32_t, 1001> bins{};
  long long stepped = 0, skipped = 0;
  void Count(Clock::duration took) {
    const long long tenths =
        std::chrono::duration_cast<std::chrono::microseconds>(took).count() / 100;
    ++bins[static_cast<size_t>(std::clamp<long long>(tenths, 0, 1000))];
    ++stepped;
  }
  void Print(const RoomCode& code) const {
    std::string line = "rooms: room " + ToString(code) + " ticks: " + std::to_string(stepped) +
                       " stepped, " + std::to_string(skipped) + " skipped, due to done (0.1 ms): ";
    bool first = true;
    for (size_t b = 0; b < bins.size(); ++b) {
      if (!bins[b]) continue;
      line += (first ? "" : ",") + std::to_string(b) + ":" + std::to_string(bins[b]);
      first = false;
    }
    line += "\n";
    // One write, so that the lines of rooms ending together do not interleave.
    [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, line.data(), line.size());
  }
};

}  // namespace

struct RoomWorkers::Worker {
  Worker(asio::io_context& io, int fd) : socket(io, fd) {}
  RoomId room = 0;
  pid_t pid = 0;
  asio::posix::stream_descriptor socket;
  Clock::time_point heard;
  bool spoke = false;  // a packet came: the match is loaded and running
  bool ended = false;  // its MatchEnd came
};

RoomWorkers::RoomWorkers(asio::io_context& io, RoomMatchFactory factory, WorkerOptions options)
    : _io(io), _factory(std::move(factory)), _options(std::move(options)) {}

RoomWorkers::~RoomWorkers() {
  for (auto& [room, w] : _workers) {
    ::kill(w->pid, SIGTERM);
    _exited.push_back(w->pid);
  }
  _workers.clear();
  for (int pid : _exited) ::waitpid(pid, nullptr, 0);
}

MatchHost RoomWorkers::Host() {
  return {.start = [this](const MatchSetup& s, std::string& e) { return Start(s, e); },
          .input = [this](RoomId r, int seat, std::span<const uint8_t> b) { Input(r, seat, b); },
          .seat = [this](RoomId r, int seat, bool human) { Seat(r, seat, human); },
          .stop = [this](RoomId r) { Stop(r); }};
}

std::filesystem::path RoomWorkers::ReplayFile(RoomId room, const RoomCode& code) const {
  return ReplayPath(_options, room, code);
}

bool RoomWorkers::Start(const MatchSetup& setup, std::string& error) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
    error = "no socketpair for the room's worker";
    return false;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    error = "cannot start the room's worker";
    return false;
  }
  if (pid == 0) {
    // The child: nothing of the front's loop runs here, and it ends by _exit, never returning
    // into the front's stack.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    for (int sig : {SIGTERM, SIGINT, SIGCHLD, SIGHUP}) std::signal(sig, SIG_DFL);
    std::signal(SIGPIPE, SIG_IGN);
    CloseInherited(fds[1]);
    std::string why;
    int code = 1;
    if (auto match = _factory(setup, why)) {
      code = RunWorker(fds[1], setup, *match, _options);
    } else {
      std::fprintf(stderr, "fusebox serve: room %llu: %s\n",
                   static_cast<unsigned long long>(setup.room), why.c_str());
    }
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(code);
  }
  ::close(fds[1]);
  auto w = std::make_unique<Worker>(_io, fds[0]);
  w->room = setup.room;
  w->pid = pid;
  w->heard = Clock::now();
  _workers[setup.room] = std::move(w);
  Read(setup.room);
  return true;
}

void RoomWorkers::Read(RoomId room) {
  auto it = _workers.find(room);
  if (it == _workers.end()) return;
  it->second->socket.async_wait(asio::posix::stream_descriptor::wait_read,
                                [this, room](boost::system::error_code ec) {
                                  if (ec == asio::error::operation_aborted) return;
                                  if (Drain(room)) Read(room);
                                });
}

bool RoomWorkers::Drain(RoomId room) {
  uint8_t buf[kMaxPacket];
  for (;;) {
    auto w = _workers.find(room);
    if (w == _workers.end()) return false;
    ssize_t n = ::recv(w->second->socket.native_handle(), buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) {
      Ended(room);
      return false;
    }
    w->second->heard = Clock::now();
    w->second->spoke = true;
    std::span<const uint8_t> p(buf, static_cast<size_t>(n));
    if (!_rooms) continue;
    if (p[0] == kFromSnapshot && p.size() >= 2) {
      _rooms->FromMatch(room, p[1], p.subspan(2));
    } else if (p[0] == kFromEnd) {
      auto end = DecodeLobby(p.subspan(1));
      if (end && std::holds_alternative<MatchEnd>(*end)) {
        w->second->ended = true;
        _rooms->MatchOver(room, std::get<MatchEnd>(*end).results);
      }
    }
  }
}

void RoomWorkers::Ended(RoomId room) {
  auto it = _workers.find(room);
  if (it == _workers.end()) return;
  bool ended = it->second->ended;
  _exited.push_back(it->second->pid);
  _workers.erase(it);
  if (!ended && _rooms) _rooms->MatchFailed(room);
}

void RoomWorkers::Input(RoomId room, int seat, std::span<const uint8_t> batch) {
  auto it = _workers.find(room);
  // A worker whose socket is full is not reading: what it misses counts as inputs lost.
  if (it != _workers.end())
    SendPacket(it->second->socket.native_handle(), kToInput, seat, batch, false);
}

void RoomWorkers::Seat(RoomId room, int seat, bool human) {
  auto it = _workers.find(room);
  uint8_t on = human ? 1 : 0;
  if (it != _workers.end())
    SendPacket(it->second->socket.native_handle(), kToSeat, seat, {&on, 1}, false);
}

void RoomWorkers::Stop(RoomId room) {
  auto it = _workers.find(room);
  if (it == _workers.end()) return;
  ::kill(it->second->pid, SIGTERM);
  _exited.push_back(it->second->pid);
  _workers.erase(it);
}

void RoomWorkers::Tick() {
  const auto now = Clock::now();
  std::vector<RoomId> quiet;
  // Loading the map comes before a worker's first word: it has three times as long for that.
  for (auto& [room, w] : _workers)
    if (now - w->heard > (w->spoke ? _options.silence : 3 * _options.silence))
      quiet.push_back(room);
  // A hung worker: killed, its socket then closes and the room hears of it from Ended.
  for (RoomId room : quiet) ::kill(_workers[room]->pid, SIGKILL);
  _exited.erase(std::remove_if(_exited.begin(), _exited.end(),
                               [](int pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; }),
                _exited.end());
}

int RoomWorkers::ProcessOf(RoomId room) const {
  auto it = _workers.find(room);
  return it == _workers.end() ? 0 : it->second->pid;
}

int RunWorker(int fd, const MatchSetup& setup, RoomMatch& match, const WorkerOptions& options) {
  using std::chrono::duration_cast;
  using std::chrono::microseconds;
  const double scale = std::clamp(options.timeScale, 0.001, 100.0);
  const auto period = microseconds(
      static_cast<long long>(std::max(1.0, static_cast<double>(options.step.count()) / scale)));
  const int every = std::max(1, options.snapshotEvery);

  std::array<bool, kRoomSeats> human = setup.human;
  std::array<InputQueue, kRoomSeats> queues;
  std::array<uint32_t, kRoomSeats> acked{};
  std::deque<Snapshot> history;
  auto next = Clock::now();
  auto alive = next;
  long long frame = 0;
  TickCount ticks;

  auto sendSnapshots = [&] {
    Snapshot now = match.TakeSnapshot();
    for (int s = 0; s < kRoomSeats; ++s) {
      if (!human[static_cast<size_t>(s)]) continue;
      const Snapshot* base = nullptr;
      for (const Snapshot& h : history)
        if (acked[static_cast<size_t>(s)] != 0 && h.frame == acked[static_cast<size_t>(s)] &&
            h.frame < now.frame)
          base = &h;
      auto bytes = Encode(MakeDelta(now, base, queues[static_cast<size_t>(s)].lastApplied()));
      if (!SendPacket(fd, kFromSnapshot, s, bytes, true)) return false;
    }
    history.push_back(std::move(now));
    if (history.size() > kHistory) history.pop_front();
    return true;
  };

  for (;;) {
    // Packets first: inputs that came before a frame are that frame's.
    // Rounded up: a wait cut short to 0 ms would spin until the frame is due, which a core
    // holding many rooms cannot afford.
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(std::clamp<long long>(wait, 0, 1000)));
    if (ready > 0) {
      uint8_t buf[kMaxPacket];
      for (;;) {
        ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) return 0;  // the front is gone: nobody to play for
        std::span<const uint8_t> in(buf, static_cast<size_t>(n));
        if (in.size() < 2 || in[1] >= kRoomSeats) continue;
        const size_t seat = in[1];
        if (in[0] == kToInput && human[seat]) {
          auto m = Decode(in.subspan(2));
          if (!m || !std::holds_alternative<InputBatch>(*m)) continue;
          const InputBatch& batch = std::get<InputBatch>(*m);
          queues[seat].Add(batch);
          // A frame the server never sent finds no baseline in the history: a whole snapshot.
          acked[seat] = batch.ackFrame;
        } else if (in[0] == kToSeat && in.size() == 3 && in[2] <= 1) {
          // Taken or left, the seat starts over: a returning player numbers its inputs from 1
          // and holds no snapshot yet.
          human[seat] = in[2] == 1;
          queues[seat] = InputQueue();
          acked[seat] = 0;
          match.SetHuman(static_cast<int>(seat), human[seat]);
        }
      }
    }
    // At most a few frames to catch up after a stall; beyond that the match's time slips
    // rather than racing to make it up.
    int stepped = 0;
    while (Clock::now() >= next && stepped < 5 && !match.Over()) {
      const Clock::time_point due = next;
      std::array<SteerInput, kRoomSeats> inputs{};
      for (size_t s = 0; s < inputs.size(); ++s)
        if (human[s]) inputs[s] = queues[s].Next();
      match.Step(inputs);
      ++frame;
      ++stepped;
      next += period;
      if ((frame % every == 0 || match.Over()) && !sendSnapshots()) return 0;
      ticks.Count(Clock::now() - due);
    }
    if (stepped == 5 && Clock::now() >= next) {
      const Clock::time_point now = Clock::now();
      ticks.skipped += (now - next) / period + 1;
      next = now;
    }
    if (Clock::now() - alive >= kAliveEvery) {
      alive = Clock::now();
      if (!SendPacket(fd, kFromAlive, -1, {}, true)) return 0;
    }
    if (match.Over()) break;
  }

  MatchEnd end;
  for (int s = 0; s < kRoomSeats; ++s) end.results[static_cast<size_t>(s)] = match.ResultFor(s);
  SendPacket(fd, kFromEnd, -1, Encode(end), true);
  ticks.Print(setup.code);
  if (!options.replayDir.empty()) {
    std::string error;
    // Named by the server's own count and code: nothing a client sent reaches the path.
    if (!match.SaveReplay(ReplayPath(options, setup.room, setup.code), error))
      std::fprintf(stderr, "fusebox serve: room %llu: replay not saved: %s\n",
                   static_cast<unsigned long long>(setup.room), error.c_str());
  }
  return 0;
}

}  // namespace fb::server

// bench_rooms_load: many headless seats of `fusebox serve`'s rooms in one process, for the rooms'
// capacity and bandwidth benchmarks (bench/online/capacity.sh). Each room's first seat makes the
// room (the maniac, --start-at the room's size) and the others join it by its code; every seat
// plays to the match's end. A seat steers like a person who changes their mind now and then: a
// drag in one of eight directions, a new one (or the finger lifted) every one to three seconds,
// from a generator seeded per seat, so a run is the same run each time.
//
//   bench_rooms_load URL --rooms R [--seats N] [--seed K] [--deadline S] [--spacing MS]
//
// Prints one line per seat that fails, as it fails, then a summary: seats that finished, and the
// traffic per seat over its match (WebSocket frames, JoinClient's Traffic) as median and range,
// down and up. Exits 1 when any seat failed or the deadline passed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/join/JoinClient.h"
#include "game/online/Seats.h"

namespace {

using namespace std::chrono_literals;
using fb::join::JoinClient;
using fb::join::JoinEnd;
using fb::join::JoinEvents;
using fb::join::JoinRequest;
using fb::online::SteerInput;

// A server that is starting rooms on a busy core answers a new socket late; a seat waits this
// long for its handshake before it counts as failed.
constexpr auto kConnectTimeout = std::chrono::seconds(60);

struct Args {
  std::string url;
  int rooms = 1;
  int seats = fb::online::kRoomSeats;
  unsigned seed = 1;
  int deadline = 600;  // seconds
  int spacing = 250;   // milliseconds between two rooms made
};

bool ParseArgs(int argc, char** argv, Args& a) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto number = [&](int lo, int hi, int& out) {
      if (i + 1 >= argc) return false;
      char* end = nullptr;
      const long v = std::strtol(argv[++i], &end, 10);
      if (*end || v < lo || v > hi) return false;
      out = static_cast<int>(v);
      return true;
    };
    int seed = 0;
    if (arg == "--rooms") {
      if (!number(1, 1000, a.rooms)) return false;
    } else if (arg == "--seats") {
      if (!number(1, fb::online::kRoomSeats, a.seats)) return false;
    } else if (arg == "--seed") {
      if (!number(0, 1 << 30, seed)) return false;
      a.seed = static_cast<unsigned>(seed);
    } else if (arg == "--deadline") {
      if (!number(1, 86400, a.deadline)) return false;
    } else if (arg == "--spacing") {
      if (!number(0, 10000, a.spacing)) return false;
    } else if (a.url.empty() && arg.rfind("-", 0) != 0) {
      a.url = arg;
    } else {
      return false;
    }
  }
  return !a.url.empty();
}

// Eight directions and the lifted finger, each held for one to three seconds of steps.
class Wander {
 public:
  explicit Wander(unsigned seed) : _rng(seed) {}
  SteerInput operator()(uint32_t) {
    if (_left-- <= 0) {
      _left = std::uniform_int_distribution<int>(60, 180)(_rng);
      const int pick = std::uniform_int_distribution<int>(0, 8)(_rng);
      if (pick == 8) {
        _steer = {};
      } else {
        const float a = static_cast<float>(pick) * 0.7853982f;
        _steer = SteerInput::FromDirection({std::cos(a), std::sin(a)});
      }
    }
    return _steer;
  }

 private:
  std::mt19937 _rng;
  int _left = 0;
  SteerInput _steer;
};

struct Seat {
  JoinEnd end;
  bool done = false;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  if (!ParseArgs(argc, argv, args)) {
    std::fprintf(stderr,
                 "usage: bench_rooms_load URL --rooms R [--seats N] [--seed K] [--deadline S] "
                 "[--spacing MS]\n");
    return 2;
  }
  std::string error;
  const auto url = fb::join::ParseWsUrl(args.url, &error);
  if (!url) {
    std::fprintf(stderr, "bench_rooms_load: %s\n", error.c_str());
    return 2;
  }
  const int total = args.rooms * args.seats;
  std::vector<Seat> seats(static_cast<size_t>(total));
  std::mutex threadsMutex;
  std::vector<std::thread> threads;
  std::atomic<int> finished{0};

  std::mutex printMutex;
  // A seat's end, kept; a failure is said at once, as a seat that fails leaves its room short
  // and its other seats waiting.
  auto finish = [&](int index, JoinEnd end) {
    if (!end.ok) {
      std::lock_guard lock(printMutex);
      std::printf("seat %d of room %d failed: %s\n", index % args.seats, index / args.seats,
                  end.error.c_str());
      std::fflush(stdout);
    }
    seats[static_cast<size_t>(index)].end = std::move(end);
    seats[static_cast<size_t>(index)].done = true;
    ++finished;
  };
  auto play = [&](int index, JoinRequest request) {
    JoinEvents events;
    const int room = index / args.seats;
    if (!request.room) {
      // The room's maker lets the others in once the room has its code.
      events.welcomed = [&, room, base = request](const fb::online::Welcome& w) {
        std::lock_guard lock(threadsMutex);
        for (int s = 1; s < args.seats; ++s) {
          JoinRequest kid = base;
          kid.room = w.code;
          kid.maniac = false;
          const int i = room * args.seats + s;
          threads.emplace_back([&, i, kid] {
            JoinClient client(kid, Wander(args.seed * 7919u + static_cast<unsigned>(i)));
            finish(i, client.Run(kConnectTimeout));
          });
        }
      };
    }
    JoinClient client(request, Wander(args.seed * 7919u + static_cast<unsigned>(index)), events);
    finish(index, client.Run(kConnectTimeout));
  };

  const auto begun = std::chrono::steady_clock::now();
  for (int r = 0; r < args.rooms; ++r) {
    // The rooms are made one after another, as players arrive, not in one burst of
    // connections: the capacity is what the server holds, not how fast it takes them in.
    if (r) std::this_thread::sleep_for(std::chrono::milliseconds(args.spacing));
    JoinRequest host;
    host.url = *url;
    host.maniac = true;
    host.startAt = args.seats;
    std::lock_guard lock(threadsMutex);
    threads.emplace_back([&, r, host] { play(r * args.seats, host); });
  }
  const auto deadline = begun + std::chrono::seconds(args.deadline);
  while (finished.load() < total && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(100ms);
  if (finished.load() < total) {
    std::fprintf(stderr, "bench_rooms_load: %d of %d seats unfinished after %d s\n",
                 total - finished.load(), total, args.deadline);
    std::fflush(nullptr);
    std::_Exit(1);  // the unfinished seats' threads are still blocked in their sockets
  }
  {
    std::lock_guard lock(threadsMutex);
    for (std::thread& t : threads) t.join();
  }
  int failed = 0;
  std::vector<double> down, up;
  for (int i = 0; i < total; ++i) {
    const JoinEnd& e = seats[static_cast<size_t>(i)].end;
    if (!e.ok) {
      ++failed;
      continue;
    }
    if (e.traffic.seconds > 0) {
      down.push_back(static_cast<double>(e.traffic.bytesDown) / e.traffic.seconds);
      up.push_back(static_cast<double>(e.traffic.bytesUp) / e.traffic.seconds);
    }
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
  std::printf("rooms %d, seats %d: %d finished, %d failed, in %.1f s\n", args.rooms, total,
              total - failed, failed, wall);
  if (!down.empty()) {
    std::printf("per seat down: median %.0f B/s (%.0f to %.0f)\n", Median(down),
                *std::min_element(down.begin(), down.end()),
                *std::max_element(down.begin(), down.end()));
    std::printf("per seat up:   median %.0f B/s (%.0f to %.0f)\n", Median(up),
                *std::min_element(up.begin(), up.end()), *std::max_element(up.begin(), up.end()));
  }
  return failed ? 1 : 0;
}

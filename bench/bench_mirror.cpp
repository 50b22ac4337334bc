// How an online match feels on the client under delay: the server's match (OnlineMatch) and a
// client's mirror (ClientMirror) of one held kid, with a simulated 150 ms round trip and +-30 ms
// of jitter on each message (seeded), snapshots at 20 or 30 a second, with or without one 400 ms
// stall of the uplink ten seconds in.
//
// The two run one after the other in this process (the engine holds one match per process):
// the client's drags come from a script, so what the server receives, and when, depends on the
// script and the network alone. The server plays first, taking each input when it arrives and
// recording the snapshots it sends and where every character stood at every frame; the mirror
// then plays the same script, taking each snapshot when it arrives. The figures:
//   same_frame   drags answered by the own character in the frame they began (a fraction)
//   within_25cm  inputs whose shown own position was within 0.25 m of the server's position
//                after the server applied the same input (a fraction; caught spells and the
//                frames before the first snapshot left out)
//   own_p99_m    the 99th percentile of that distance, own_max_m its largest
//   own_fix_m    the largest correction a snapshot made to the own character while in play
//   other_max_m  the largest distance between another character as shown and where the server
//                had it at the frame shown (about 100 ms back); other_p99_m its 99th percentile
//   other_jump_m the largest step of another character as shown from one frame to the next
//                beyond its running speed (cage and release jumps left out)
//   input_delay_ms  from an input's making to the server's frame that applied it, the median
//                over the minute's second half (the queue's own delay on top of the one-way
//                trip); input_delay_max_ms its largest there
//   bench/bench_mirror --benchmark_filter=Feel
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/headless/ClientMirror.h"
#include "app/headless/OnlineMatch.h"
#include "engine/EngineTypes.h"
#include "engine/core/Transform.h"
#include "engine/log/Log.h"
#include "engine/math/Math.h"
#include "game/GameTypes.h"
#include "game/core/Character.h"
#include "game/online/InputQueue.h"

namespace {

using namespace fb;
using online::kSeats;
using online::SteerInput;

constexpr int kSeat = 2;             // the client's kid
constexpr long long kFrames = 3600;  // a minute of play
constexpr double kDt = app::kOnlineFrameTime;

void Quiet() {
  static bool done = false;
  if (!done) {
    RegisterEngineTypes();
    RegisterGameTypes();
    done = true;
  }
  Log::ClearSinks();
  Log::SetMinLevel(LogLevel::Error);
  Log::AddSink(std::make_shared<MemorySink>());
}

// A player's drags: runs of one to two seconds in a new direction, now and then the finger up.
std::vector<SteerInput> Drags(unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<SteerInput> out;
  while (static_cast<long long>(out.size()) < kFrames) {
    const int run = std::uniform_int_distribution<int>(60, 120)(rng);
    SteerInput in;
    if (std::uniform_int_distribution<int>(0, 4)(rng) != 0) {
      const float a = std::uniform_real_distribution<float>(0.0f, 6.2831853f)(rng);
      in = SteerInput::FromDirection({std::sin(a), std::cos(a)});
    }
    for (int i = 0; i < run; ++i) out.push_back(in);
  }
  out.resize(static_cast<size_t>(kFrames));
  return out;
}

// One way of a connection: each message's delay is half the round trip with the jitter on top,
// and messages keep their order (a WebSocket is one TCP stream).
class Link {
 public:
  Link(unsigned seed, double oneWay, double jitter)
      : _rng(seed), _oneWay(oneWay), _jitter(jitter) {}
  // Everything sent from `from` until `until` is held up and arrives at once after it (a
  // stalled mobile link).
  void Stall(double from, double until) { _stallFrom = from, _stallUntil = until; }
  double Arrival(double sent) {
    const double d = _oneWay + std::uniform_real_distribution<double>(-_jitter, _jitter)(_rng);
    const double held = sent >= _stallFrom && sent < _stallUntil ? _stallUntil - sent : 0.0;
    _last = std::max(_last, sent + held + d);
    return _last;
  }

 private:
  std::mt19937 _rng;
  double _oneWay, _jitter, _last = 0;
  double _stallFrom = 0, _stallUntil = 0;
};

struct Sent {
  double arrival;
  online::Snapshot snapshot;
  uint32_t lastInputSeq;
};

struct ServerRun {
  std::vector<Sent> snapshots;
  std::vector<std::array<glm::vec2, kSeats>> truth;  // every character after every frame
  std::vector<long long> appliedAt;                  // input seq -> the frame that applied it
  std::vector<bool> caught;                          // the own kid out of play after a frame
};

glm::vec2 Ground(const glm::vec3& p) { return {p.x, p.z}; }

bool PlayServer(unsigned seed, int every, bool spike, const std::vector<SteerInput>& drags,
                ServerRun& run, std::string& error) {
  app::OnlineMatchSetup setup;
  setup.seed = static_cast<int>(seed);
  setup.human[kSeat] = true;
  std::unique_ptr<app::OnlineMatch> m = app::OnlineMatch::Start(setup, error);
  if (!m) return false;
  Link up(seed * 2 + 1, 0.075, 0.030), down(seed * 2 + 2, 0.075, 0.030);
  if (spike) up.Stall(10.0, 10.4);
  std::deque<std::pair<double, online::InputBatch>> inFlight;
  for (long long k = 0; k < kFrames; ++k) {
    online::InputBatch b;
    b.firstSeq = static_cast<uint32_t>(k + 1);
    b.inputs = {drags[static_cast<size_t>(k)]};
    inFlight.push_back({up.Arrival(static_cast<double>(k) * kDt), b});
  }
  online::InputQueue queue;
  run.appliedAt.assign(static_cast<size_t>(kFrames) + 1, -1);
  for (long long n = 0; n < kFrames + 60; ++n) {
    const double now = static_cast<double>(n) * kDt;
    while (!inFlight.empty() && inFlight.front().first <= now) {
      queue.Add(inFlight.front().second);
      inFlight.pop_front();
    }
    std::array<SteerInput, kSeats> in{};
    const uint32_t before = queue.lastApplied();
    in[kSeat] = queue.Next();
    m->Step(in);
    if (queue.lastApplied() != before) run.appliedAt[queue.lastApplied()] = n;
    std::array<glm::vec2, kSeats> where{};
    for (int s = 0; s < kSeats; ++s)
      if (Character* ch = m->SeatCharacter(s))
        where[static_cast<size_t>(s)] = Ground(ch->transform().position());
    run.truth.push_back(where);
    Character* own = m->SeatCharacter(kSeat);
    run.caught.push_back(!own || own->IsDead());
    if ((n + 1) % every == 0)
      run.snapshots.push_back(
          {down.Arrival(static_cast<double>(n + 1) * kDt), m->TakeSnapshot(), queue.lastApplied()});
  }
  return true;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// Arguments: the network's seed, snapshots a second, and whether the uplink stalls once for
// 400 ms ten seconds in (the inputs of the stall then arrive together).
void BM_MirrorFeel(benchmark::State& state) {
  Quiet();
  const auto seed = static_cast<unsigned>(state.range(0));
  const int every = state.range(1) == 30 ? 2 : 3;
  const std::vector<SteerInput> drags = Drags(seed + 100);
  for (auto _ : state) {
    ServerRun run;
    std::string error;
    if (!PlayServer(seed, every, state.range(2) != 0, drags, run, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    app::ClientMirrorSetup cs;
    cs.seed = static_cast<int>(seed);
    cs.seat = kSeat;
    std::unique_ptr<app::ClientMirror> mirror = app::ClientMirror::Start(cs, error);
    if (!mirror) {
      state.SkipWithError(error.c_str());
      return;
    }
    size_t next = 0;
    int drags0 = 0, answered = 0;
    std::vector<double> own, other;
    double ownFix = 0, otherJump = 0;
    std::array<glm::vec2, kSeats> lastShown{};
    std::array<online::CharacterStatus, kSeats> lastStatus{};
    for (long long t = 0; t < kFrames; ++t) {
      const double now = static_cast<double>(t) * kDt;
      while (next < run.snapshots.size() && run.snapshots[next].arrival <= now) {
        const bool wasFree = mirror->ShownCharacter(kSeat).status == online::CharacterStatus::Free;
        mirror->Take(run.snapshots[next].snapshot, run.snapshots[next].lastInputSeq);
        // The first puts the kid where the server spawned it, and a catch or a release where
        // the server put it: no correction of a prediction.
        if (next > 0 && wasFree &&
            mirror->ShownCharacter(kSeat).status == online::CharacterStatus::Free)
          ownFix = std::max(ownFix, static_cast<double>(mirror->lastCorrection()));
        ++next;
      }
      // Until the first snapshot the client knows no place to show (the join screen waits).
      if (next == 0) {
        mirror->Step(drags[static_cast<size_t>(t)]);
        continue;
      }
      const SteerInput in = drags[static_cast<size_t>(t)];
      const app::ClientMirror::Shown before = mirror->ShownCharacter(kSeat);
      const uint32_t seq = mirror->Step(in);
      const app::ClientMirror::Shown after = mirror->ShownCharacter(kSeat);
      const bool freeNow = after.status == online::CharacterStatus::Free;
      if (t > 0 && !(in == drags[static_cast<size_t>(t - 1)]) && !(in == SteerInput{}) && freeNow) {
        ++drags0;
        answered += std::abs(std::remainder(after.yaw - before.yaw, 360.0f)) > 0.01f ||
                    glm::length(after.position - before.position) > 1e-5f;
      }
      const long long applied = run.appliedAt[seq];
      if (applied >= 0 && freeNow && !run.caught[static_cast<size_t>(applied)])
        own.push_back(
            glm::length(Ground(after.position) - run.truth[static_cast<size_t>(applied)][kSeat]));
      // The others against the server's own history at the frame they are shown at.
      const double r = mirror->renderFrame();
      if (r < 1) continue;
      const auto lo = static_cast<size_t>(std::floor(r)) - 1;  // truth[n] is after frame n + 1
      const size_t hi = std::min(lo + 1, run.truth.size() - 1);
      const float f = static_cast<float>(r - std::floor(r));
      for (int s = 0; s < kSeats; ++s) {
        if (s == kSeat) continue;
        const app::ClientMirror::Shown shown = mirror->ShownCharacter(s);
        const glm::vec2 p = Ground(shown.position);
        const bool steady = shown.status == lastStatus[static_cast<size_t>(s)] &&
                            shown.status != online::CharacterStatus::Escaped;
        // A jump (into a cage, out of one) shows at the snapshot after it, up to a snapshot's
        // interval late: not an error of the interpolation.
        bool jumped = false;
        for (size_t k = lo > 4 ? lo - 4 : 1; k <= std::min(hi + 4, run.truth.size() - 1); ++k)
          jumped |= glm::length(run.truth[k][static_cast<size_t>(s)] -
                                run.truth[k - 1][static_cast<size_t>(s)]) > 0.5f;
        if (steady && !jumped) {
          const glm::vec2 truth =
              run.truth[lo][static_cast<size_t>(s)] +
              (run.truth[hi][static_cast<size_t>(s)] - run.truth[lo][static_cast<size_t>(s)]) * f;
          other.push_back(glm::length(p - truth));
          const double step = glm::length(p - lastShown[static_cast<size_t>(s)]);
          if (step < 1.0) otherJump = std::max(otherJump, step - 1.6 * kDt);
        }
        lastShown[static_cast<size_t>(s)] = p;
        lastStatus[static_cast<size_t>(s)] = shown.status;
      }
    }
    const double within = own.empty()
                              ? 0.0
                              : static_cast<double>(std::count_if(
                                    own.begin(), own.end(), [](double d) { return d <= 0.25; })) /
                                    static_cast<double>(own.size());
    state.counters["same_frame"] = drags0 ? static_cast<double>(answered) / drags0 : 0.0;
    state.counters["within_25cm"] = within;
    state.counters["own_p99_m"] = Percentile(own, 0.99);
    state.counters["own_max_m"] = own.empty() ? 0.0 : *std::max_element(own.begin(), own.end());
    state.counters["own_fix_m"] = ownFix;
    state.counters["other_p99_m"] = Percentile(other, 0.99);
    state.counters["other_max_m"] =
        other.empty() ? 0.0 : *std::max_element(other.begin(), other.end());
    state.counters["other_jump_m"] = otherJump;
    state.counters["inputs"] = static_cast<double>(own.size());
    std::vector<double> delay;
    for (long long seq = kFrames / 2; seq <= kFrames; ++seq)
      if (const long long at = run.appliedAt[static_cast<size_t>(seq)]; at >= 0)
        delay.push_back(static_cast<double>(at - (seq - 1)) * kDt * 1000.0);
    state.counters["input_delay_ms"] = Percentile(delay, 0.5);
    state.counters["input_delay_max_ms"] =
        delay.empty() ? 0.0 : *std::max_element(delay.begin(), delay.end());
  }
}
BENCHMARK(BM_MirrorFeel)
    ->ArgsProduct({{1, 2, 3}, {20, 30}, {0, 1}})
    ->ArgNames({"net_seed", "hz", "spike"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// Whole-game figures: loading the map (navigation mesh included), reloading it, and simulated
// match seconds per wall second headless, with the peak resident memory of the process; whole
// matches over several seeds with the share of the frame spent inside Bullet and Detour and the
// spread of frame times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/log/Log.h"
#include "engine/nav/NavAgent.h"
#include "engine/random/Random.h"
#include "engine/runtime/SceneManager.h"
#include "engine/time/LibraryTime.h"
#include "engine/time/Time.h"
#include "game/GameTypes.h"
#include "game/ai/AIKid.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"

namespace {

void Quiet() {
  fb::RegisterEngineTypes();
  fb::RegisterGameTypes();
  fb::Log::ClearSinks();
  fb::Log::SetMinLevel(fb::LogLevel::Error);
  fb::Log::AddSink(std::make_shared<fb::MemorySink>());
}

// Peak resident set of this process in MiB (VmHWM).
double PeakResidentMiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

void BM_LoadGame2(benchmark::State& state) {
  Quiet();
  for (auto _ : state) {
    fb::LoadResult r = fb::SceneManager::LoadImmediately("Game2");
    if (!r) state.SkipWithError(r.error.message().c_str());
    fb::SceneManager::Frame(1.0f / 60.0f);  // the first frame starts everything (generators spawn)
  }
  fb::SceneManager::Unload();
}
BENCHMARK(BM_LoadGame2)->Unit(benchmark::kMillisecond);

// A match with both sides played by the computer: the player takes a kid and stands still.
void BM_HeadlessMatchSecond(benchmark::State& state) {
  Quiet();
  fb::Random::InitState(1);
  fb::SceneManager::LoadImmediately("Game2");
  fb::SceneManager::Frame(1.0f / 60.0f);
  fb::GameController::instance->StartGame(false);
  for (auto _ : state) {
    for (int i = 0; i < 60; ++i) fb::SceneManager::Frame(1.0f / 60.0f);
    if (!fb::GameController::instance->gameStarted) {
      state.PauseTiming();
      fb::SceneManager::LoadImmediately("Game2");
      fb::SceneManager::Frame(1.0f / 60.0f);
      fb::GameController::instance->StartGame(false);
      state.ResumeTiming();
    }
  }
  state.counters["sim_s_per_wall_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_rss_MiB"] = PeakResidentMiB();
  fb::SceneManager::Unload();
}
BENCHMARK(BM_HeadlessMatchSecond)->Unit(benchmark::kMillisecond);

// Whole matches on Game2, one per seed of 1 .. range(0), each played to its end with every
// character on the computer (the player's kid on the same AI as the others, as `fusebox run
// --autopilot` plays it). Only the frames are timed, one steady-clock reading per frame; loading
// is BM_LoadGame2's. Counters:
//   sim_x           match seconds per wall second over all the frames (the headless speed-up)
//   frame_us_p50    median frame, microseconds; frame_us_p99 its slowest 1 %; p99_over_p50
//   frame_over_lib  frame time over the time spent inside Bullet (step, ray tests) and Detour
//                   (path queries, point lookups), measured in the same frames
void BM_Game2Matches(benchmark::State& state) {
  Quiet();
  const int seeds = static_cast<int>(state.range(0));
  constexpr float kDt = 1.0f / 60.0f;
  using Clock = std::chrono::steady_clock;
  std::vector<double> frameNs;
  double simSeconds = 0, wallNs = 0, libNs = 0;
  for (auto _ : state) {
    frameNs.clear();
    simSeconds = wallNs = libNs = 0;
    for (int seed = 1; seed <= seeds; ++seed) {
      fb::Random::InitState(seed);
      if (!fb::SceneManager::LoadImmediately("Game2")) {
        state.SkipWithError("Game2 did not load");
        return;
      }
      fb::SceneManager::Frame(kDt);
      fb::GameController& gc = *fb::GameController::instance;
      gc.StartGame(false);
      if (gc.player) {
        auto* ai = gc.player->gameObject()->AddComponent<fb::AIKid>();
        ai->character = gc.player;
        ai->agent = gc.player->gameObject()->GetComponent<fb::NavAgent>();
        ai->StartGame();
      }
      fb::LibraryTime::Reset();
      fb::LibraryTime::enabled = true;
      // An hour of match time at most: a match that never ends is a fault, not a figure.
      for (int f = 0; f < 3600 * 60 && fb::GameController::instance &&
                      fb::GameController::instance->gameStarted;
           ++f) {
        const Clock::time_point t0 = Clock::now();
        fb::SceneManager::Frame(kDt);
        const double ns = static_cast<double>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count());
        frameNs.push_back(ns);
        wallNs += ns;
        simSeconds += kDt;
      }
      fb::LibraryTime::enabled = false;
      libNs += static_cast<double>(fb::LibraryTime::bulletNs + fb::LibraryTime::detourNs);
    }
    state.SetIterationTime(wallNs * 1e-9);
  }
  fb::SceneManager::Unload();
  if (frameNs.empty()) return;
  std::sort(frameNs.begin(), frameNs.end());
  const double p50 = frameNs[frameNs.size() / 2];
  const double p99 = frameNs[std::min(frameNs.size() - 1, frameNs.size() * 99 / 100)];
  state.counters["sim_x"] = simSeconds / (wallNs * 1e-9);
  state.counters["frame_us_p50"] = p50 * 1e-3;
  state.counters["frame_us_p99"] = p99 * 1e-3;
  state.counters["p99_over_p50"] = p99 / p50;
  state.counters["frame_over_lib"] = libNs > 0 ? wallNs / libNs : 0.0;
  state.counters["frames"] = static_cast<double>(frameNs.size());
}
BENCHMARK(BM_Game2Matches)->Arg(8)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

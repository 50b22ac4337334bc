// Whole-game figures: loading the map (navigation mesh included), reloading it, and simulated
// match seconds per wall second headless, with the peak resident memory of the process.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "engine/EngineTypes.h"
#include "engine/core/SceneManager.h"
#include "engine/log/Log.h"
#include "engine/random/Random.h"
#include "engine/time/Time.h"
#include "game/GameTypes.h"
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
  state.counters["sim_s_per_wall_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_rss_MiB"] = PeakResidentMiB();
  fb::SceneManager::Unload();
}
BENCHMARK(BM_HeadlessMatchSecond)->Unit(benchmark::kMillisecond);

}  // namespace

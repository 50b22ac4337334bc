// Cost of the computer players.
//
//  - BM_AIGame2: whole matches on the real map (the player's kid on autopilot, as the batch
//    simulator plays it): AI time per frame and per character, the rest of the frame beside
//    it, the AI's share of the frame and its worst frame.
//  - BM_AIGrowth/N: a larger test map (a 100 x 100 field with a grid of pillars, eight
//    generators, two exits, one maniac and N kids), in windows of 20 s of play restarted with
//    a new seed so that every N is measured in the same phase of a match. Per-character cost
//    at 64 kids over that at 4 is the growth figure.
//  - searches_per_frame: path queries per frame that got as far as a search of the mesh.
//
// The AI components are switched off for the frame loop and updated by the benchmark right
// after each frame, under its own clock (manual time = AI time only). The rest of the frame
// (physics, characters, generators, catches) runs as in a match, so the AIs see the positions
// a match would give them. Per-character figures divide by the AIs that ran in each frame
// (present, match started, not caught).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/log/Log.h"
#include "engine/nav/NavAgent.h"
#include "engine/nav/NavMeshSystem.h"
#include "engine/random/Random.h"
#include "engine/runtime/SceneManager.h"
#include "engine/time/Time.h"
#include "game/GameTypes.h"
#include "game/ai/AIKid.h"
#include "game/ai/AIManiac.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "tests/game/ai/AIScene.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;
using Clock = std::chrono::steady_clock;

void Quiet() {
  fb::Log::ClearSinks();
  fb::Log::SetMinLevel(
      fb::LogLevel::Warning);  // the flight's and the unsticking's error lines are not the point
  fb::Log::AddSink(std::make_shared<fb::MemorySink>());
  fb::RegisterEngineTypes();
  fb::RegisterGameTypes();
}

// Every AI of the active scene, taken out of the frame loop.
struct Players {
  std::vector<fb::Ref<fb::AIKid>> kids;
  fb::Ref<fb::AIManiac> maniac;

  void TakeOver() {
    kids.clear();
    maniac = nullptr;
    fb::SceneManager::active()->ForEachObject([this](fb::GameObject& go) {
      if (auto* k = go.GetComponent<fb::AIKid>()) kids.emplace_back(k);
      if (auto* m = go.GetComponent<fb::AIManiac>()) maniac = m;
    });
    for (auto& k : kids) k->SetEnabled(false);
    if (maniac) maniac->SetEnabled(false);
  }

  // The AI part of one frame; returns how many AIs ran.
  int Update() {
    fb::Time::deltaTime = kDt;
    int ran = 0;
    for (auto& k : kids) {
      if (!k || !k->gameStarted || !k->character || k->character->IsDead()) continue;
      k->Update();
      ++ran;
    }
    if (maniac && maniac->gameStarted) {
      maniac->Update();
      ++ran;
    }
    return ran;
  }
};

// Path searches the navigation service has run so far: queries that fail on their ends (off the
// mesh, another island) never get this far.
uint64_t Searches() {
  fb::Scene* s = fb::SceneManager::active();
  fb::NavMeshSystem* nav = s ? s->GetSystem<fb::NavMeshSystem>() : nullptr;
  return nav ? nav->searchCount() : 0;
}

// What the timed loops add up.
struct Tally {
  double ai = 0, rest = 0, worst = 0, aiRuns = 0, searches = 0;
  long long frames = 0;

  // One frame of the engine, then the AIs; the AI time is the iteration's time.
  void Frame(benchmark::State& state, Players& p) {
    const auto t0 = Clock::now();
    fb::SceneManager::Frame(kDt);
    const uint64_t before = Searches();
    const auto t1 = Clock::now();
    const int ran = p.Update();
    const auto t2 = Clock::now();
    searches += static_cast<double>(Searches() - before);
    const double a = std::chrono::duration<double>(t2 - t1).count();
    ai += a;
    rest += std::chrono::duration<double>(t1 - t0).count();
    worst = std::max(worst, a);
    aiRuns += ran;
    ++frames;
    state.SetIterationTime(a);
  }

  void Report(benchmark::State& state) const {
    const double f = frames ? static_cast<double>(frames) : 1.0;
    state.counters["ai_us_per_frame"] = ai * 1e6 / f;
    state.counters["rest_us_per_frame"] = rest * 1e6 / f;
    state.counters["ai_share_pct"] = ai + rest > 0 ? 100.0 * ai / (ai + rest) : 0.0;
    state.counters["worst_ai_frame_us"] = worst * 1e6;
    state.counters["ns_per_character"] = aiRuns > 0 ? ai * 1e9 / aiRuns : 0.0;
    state.counters["characters"] = aiRuns / f;
    state.counters["searches_per_frame"] = searches / f;
  }
};

// ---- the real map ----

// Loads Game2, starts a match with the player as a kid and puts that kid on autopilot.
bool StartGame2(Players& p, unsigned seed) {
  fb::SceneManager::Unload();
  fb::SceneManager::ResetClock();
  fb::Random::InitState(seed);
  if (!fb::SceneManager::LoadImmediately("Game2")) return false;
  fb::SceneManager::Frame(kDt);  // everything starts; the generators are placed
  fb::GameController* gc = fb::GameController::instance.get();
  if (!gc) return false;
  gc->StartGame(false);
  fb::GameObject* go = gc->player->gameObject();
  auto* pilot = go->AddComponent<fb::AIKid>();
  pilot->character = gc->player;
  pilot->agent = go->GetComponent<fb::NavAgent>();
  pilot->StartGame();
  fb::SceneManager::Frame(kDt);  // the autopilot starts
  p.TakeOver();
  return true;
}

void BM_AIGame2(benchmark::State& state) {
  Quiet();
  Players p;
  unsigned seed = 1;
  if (!StartGame2(p, seed)) {
    state.SkipWithError("cannot load Game2");
    return;
  }
  Tally t;
  int matches = 1;
  for (auto _ : state) {
    t.Frame(state, p);
    if (!fb::GameController::instance->gameStarted) {  // over: the next seed, untimed
      if (!StartGame2(p, ++seed)) {
        state.SkipWithError("cannot reload Game2");
        break;
      }
      ++matches;
    }
  }
  t.Report(state);
  state.counters["matches"] = matches;
  fb::SceneManager::Unload();
}
BENCHMARK(BM_AIGame2)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// ---- growth with the number of kids ----

std::string GrowthMap(int kids) {
  aitest::AIScene s;
  s.navmesh = R"({"cellSize": 0.25, "cellHeight": 0.1, "agentRadius": 0.3, "agentHeight": 1.6})";
  s.Ground(100, 100);
  for (int x = -40; x <= 40; x += 10)
    for (int z = -40; z <= 40; z += 10)
      if (x != 0 || z != 0) s.Wall({static_cast<float>(x), 0, static_cast<float>(z)}, {2, 2, 2});
  // Kids between the pillars, row by row from the south-west corner.
  for (int i = 0; i < kids; ++i) {
    const float x = -45.0f + 10.0f * static_cast<float>(i % 10);
    const float z = -45.0f + 10.0f * static_cast<float>(i / 10);
    s.Kid("kid" + std::to_string(i), {x, 0, z}, true, true, 2.6f);
  }
  s.Maniac({0, 0, 0}, true, true, 2.9f);
  const float g[8][2] = {{-25, -25}, {25, -25}, {-25, 25}, {25, 25},
                         {0, -35},   {0, 35},   {-35, 0},  {35, 0}};
  for (const auto& p : g) s.Generator({p[0], 0, p[1]}, 40.0f);
  s.Exit({-48, 0, 0}, {-49, 0, 0}).Exit({48, 0, 0}, {49, 0, 0});
  return s.Json();
}

bool StartGrowth(Players& p, const std::string& map, unsigned seed) {
  fb::SceneManager::Unload();
  fb::SceneManager::ResetClock();
  fb::Random::InitState(seed);
  fb::LoadResult r = fb::SceneLoader::LoadText(map, "GrowthMap.json", "GrowthMap");
  if (!r) {
    std::fprintf(stderr, "growth map: %s\n", r.error.message().c_str());
    return false;
  }
  fb::SceneManager::SetActive(std::move(r.scene));
  fb::SceneManager::Frame(kDt);  // everything starts
  p.TakeOver();
  for (auto& k : p.kids) k->StartGame();
  p.maniac->StartGame();
  return true;
}

void BM_AIGrowth(benchmark::State& state) {
  Quiet();
  const int kids = static_cast<int>(state.range(0));
  const std::string map = GrowthMap(kids);
  constexpr int kWarmFrames = 60;      // past the first flurry of queries
  constexpr int kWindowFrames = 1200;  // 20 s of play
  Players p;
  unsigned seed = 1;
  if (!StartGrowth(p, map, seed)) {
    state.SkipWithError("cannot load the growth map");
    return;
  }
  Tally t;
  int frame = 0;
  for (auto _ : state) {
    while (frame < kWarmFrames) {
      fb::SceneManager::Frame(kDt);
      p.Update();
      ++frame;
    }
    t.Frame(state, p);
    if (++frame == kWarmFrames + kWindowFrames) {
      if (!StartGrowth(p, map, ++seed)) {
        state.SkipWithError("cannot reload the growth map");
        break;
      }
      frame = 0;
    }
  }
  t.Report(state);
  fb::SceneManager::Unload();
}
BENCHMARK(BM_AIGrowth)
    ->Arg(4)
    ->Arg(16)
    ->Arg(64)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);

}  // namespace

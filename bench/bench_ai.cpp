// Cost of the computer players: AI time per character per frame, and how it grows with the
// number of characters on a larger map (a 100 x 100 field with a grid of pillars, eight
// generators, two exits, one maniac and N kids).
//
// Only the AI updates are timed (manual time): the rest of the frame (physics, characters,
// generators) runs untimed between them, so the characters really move and the AI sees the
// positions a match would give it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/core/SceneManager.h"
#include "engine/log/Log.h"
#include "engine/random/Random.h"
#include "engine/time/Time.h"
#include "game/GameTypes.h"
#include "game/ai/AIKid.h"
#include "game/ai/AIManiac.h"
#include "tests/game/ai/AIScene.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;

std::string BenchMap(int kids) {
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
    s.Kid("kid" + std::to_string(i), {x, 0, z}, true, true, 2.0f);
  }
  s.Maniac({0, 0, 0}, true, true, 2.6f);
  const float g[8][2] = {{-25, -25}, {25, -25}, {-25, 25}, {25, 25}, {0, -35}, {0, 35}, {-35, 0}, {35, 0}};
  for (const auto& p : g) s.Generator({p[0], 0, p[1]});
  s.Exit({-48, 0, 0}, {-49, 0, 0}).Exit({48, 0, 0}, {49, 0, 0});
  return s.Json();
}

struct Match {
  std::vector<fb::AIKid*> kids;
  fb::AIManiac* maniac = nullptr;
};

Match Start(int kids, int seed) {
  fb::Log::ClearSinks();
  fb::Log::SetMinLevel(fb::LogLevel::Warning);  // the flight's error lines are not the point
  fb::Log::AddSink(std::make_shared<fb::MemorySink>());
  fb::RegisterEngineTypes();
  fb::RegisterGameTypes();
  fb::SceneManager::Unload();
  fb::SceneManager::ResetClock();
  fb::Random::InitState(seed);
  fb::LoadResult r = fb::SceneLoader::LoadText(BenchMap(kids), "BenchMap.json", "BenchMap");
  if (!r) {
    std::fprintf(stderr, "bench map: %s\n", r.error.message().c_str());
    std::abort();
  }
  fb::SceneManager::SetActive(std::move(r.scene));
  fb::SceneManager::Frame(kDt);  // everything starts
  Match m;
  fb::Scene& scene = *fb::SceneManager::active();
  for (int i = 0; i < kids; ++i) m.kids.push_back(scene.Find("kid" + std::to_string(i))->GetComponent<fb::AIKid>());
  m.maniac = scene.Find("maniac")->GetComponent<fb::AIManiac>();
  // The frame loop no longer runs the AIs: the benchmark calls them itself, timed.
  for (fb::AIKid* k : m.kids) {
    k->StartGame();
    k->SetEnabled(false);
  }
  m.maniac->StartGame();
  m.maniac->SetEnabled(false);
  return m;
}

// One iteration = one frame. Reported time = the AI updates of that frame; the counter
// ns_per_character divides by the number of computer players.
void BM_AIFrame(benchmark::State& state) {
  const int kids = static_cast<int>(state.range(0));
  Match m = Start(kids, 1);
  const double characters = kids + 1;
  // Warm up past the first flurry of queries, so the figure is a match's steady state.
  for (int f = 0; f < 120; ++f) {
    fb::SceneManager::Frame(kDt);
    fb::Time::deltaTime = kDt;
    for (fb::AIKid* k : m.kids) k->Update();
    m.maniac->Update();
  }
  double total = 0;
  double following = 0;
  for (auto _ : state) {
    fb::SceneManager::Frame(kDt);
    fb::Time::deltaTime = kDt;
    const auto t0 = std::chrono::steady_clock::now();
    for (fb::AIKid* k : m.kids) k->Update();
    m.maniac->Update();
    const auto t1 = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(t1 - t0).count();
    total += s;
    state.SetIterationTime(s);
    for (fb::AIKid* k : m.kids) following += k->havePath;
    following += m.maniac->havePath;
  }
  state.counters["characters"] = characters;
  // Share of the players holding a path: a sanity check that the AIs are at work.
  state.counters["following"] =
      benchmark::Counter(following / characters, benchmark::Counter::kAvgIterations);
  state.counters["ns_per_character"] =
      benchmark::Counter(total * 1e9 / characters, benchmark::Counter::kAvgIterations);
  fb::SceneManager::Unload();
}
BENCHMARK(BM_AIFrame)->Arg(4)->Arg(16)->Arg(64)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

// Whole-game figures: loading the map (navigation mesh included), reloading it, and simulated
// match seconds per wall second headless, with the peak resident memory of the process; whole
// matches over several seeds with the share of the frame spent inside Bullet and Detour and the
// spread of frame times.
#include <benchmark/benchmark.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/Recast.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/log/Log.h"
#include "engine/nav/NavAgent.h"
#include "engine/nav/NavGeometry.h"
#include "engine/nav/NavMeshSystem.h"
#include "engine/nav/detour/internal/DetourParams.h"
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

// Loading Game2 without the first frame: reading the file, making the objects, and the
// navigation mesh, taken from the baked file the build makes (built:0) or built by Recast with
// no baked file read (built:1). Compare both with BM_Game2RawRecastBuild, in the same run.
// Counter `baked`: 1 when the loads took the baked mesh.
void BM_LoadGame2Only(benchmark::State& state) {
  Quiet();
  const std::string bakedDir = fb::NavMeshSystem::bakedDirectory();
  if (state.range(0)) fb::NavMeshSystem::SetBakedDirectory("");
  bool baked = true;
  for (auto _ : state) {
    fb::LoadResult r = fb::SceneManager::LoadImmediately("Game2");
    if (!r) state.SkipWithError(r.error.message().c_str());
    const auto* nav = r ? fb::SceneManager::active()->GetSystem<fb::NavMeshSystem>() : nullptr;
    baked = baked && nav && nav->meshSource() == fb::NavMeshSystem::MeshSource::kBaked;
  }
  state.counters["baked"] = baked ? 1 : 0;
  fb::SceneManager::Unload();
  fb::NavMeshSystem::SetBakedDirectory(bakedDir);
}
BENCHMARK(BM_LoadGame2Only)->ArgName("built")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The libraries' own cost of Game2's navigation mesh: Recast and Detour called directly, step by
// step as the loader's build calls them, on the geometry the loader gathers from Game2 (gathered
// once, before the timing). What loading costs beyond this is ours: the file, the objects, the
// gathering, the islands.
void BM_Game2RawRecastBuild(benchmark::State& state) {
  Quiet();
  fb::LoadResult loaded = fb::SceneManager::LoadImmediately("Game2");
  if (!loaded) {
    state.SkipWithError(loaded.error.message().c_str());
    return;
  }
  const fb::Scene& scene = *fb::SceneManager::active();
  const fb::NavMeshSettings s = scene.GetSystem<fb::NavMeshSystem>()->settings();
  const fb::NavGeometry g = fb::GatherNavGeometry(scene);
  const int pointCount = static_cast<int>(g.verts.size() / 3);
  const std::vector<int> groundTris = g.GroundTriangles();
  fb::NavGeometry marked = g;
  std::vector<unsigned char> groundAreas(g.groundTris.size(), RC_NULL_AREA);
  rcMarkWalkableTriangles(nullptr, s.maxSlope, g.verts.data(), pointCount, groundTris.data(),
                          static_cast<int>(g.groundTris.size()), groundAreas.data());
  marked.SetGroundAreas(groundAreas);
  fb::NavBuildConfig c = fb::MakeNavBuildConfig(s, marked);
  rcCalcGridSize(c.bmin, c.bmax, c.cs, &c.width, &c.height);
  fb::SceneManager::Unload();

  int polys = 0;
  for (auto _ : state) {
    rcContext ctx(false);
    std::vector<unsigned char> areas(g.groundTris.size(), RC_NULL_AREA);
    rcMarkWalkableTriangles(&ctx, s.maxSlope, g.verts.data(), pointCount, groundTris.data(),
                            static_cast<int>(g.groundTris.size()), areas.data());
    benchmark::DoNotOptimize(areas.data());
    rcHeightfield* hf = rcAllocHeightfield();
    rcCreateHeightfield(&ctx, *hf, c.width, c.height, c.bmin, c.bmax, c.cs, c.ch);
    rcRasterizeTriangles(&ctx, marked.verts.data(), pointCount, marked.tris.data(),
                         marked.areas.data(), static_cast<int>(marked.areas.size()), *hf,
                         c.walkableClimb);
    rcFilterLowHangingWalkableObstacles(&ctx, c.walkableClimb, *hf);
    rcFilterLedgeSpans(&ctx, c.walkableHeight, c.walkableClimb, *hf);
    rcFilterWalkableLowHeightSpans(&ctx, c.walkableHeight, *hf);
    rcCompactHeightfield* chf = rcAllocCompactHeightfield();
    rcBuildCompactHeightfield(&ctx, c.walkableHeight, c.walkableClimb, *hf, *chf);
    rcFreeHeightField(hf);
    for (const fb::NavObstacle& v : marked.obstacles)
      rcMarkConvexPolyArea(&ctx, v.hull.data(), static_cast<int>(v.hull.size() / 3),
                           v.ymin - s.agentClimb, v.ymax, RC_NULL_AREA, *chf);
    for (const fb::NavObstacle& v : marked.doors) {
      const std::vector<float> hull = fb::WidenedHull(v.hull, s.agentRadius);
      rcMarkConvexPolyArea(&ctx, hull.data(), static_cast<int>(hull.size() / 3),
                           v.ymin - s.agentClimb, v.ymax,
                           static_cast<unsigned char>(fb::kNavFirstDoorArea + v.door), *chf);
    }
    if (c.walkableRadius > 0) rcErodeWalkableArea(&ctx, c.walkableRadius, *chf);
    rcBuildDistanceField(&ctx, *chf);
    rcBuildRegions(&ctx, *chf, 0, c.minRegionArea, c.mergeRegionArea);
    rcContourSet* cset = rcAllocContourSet();
    rcBuildContours(&ctx, *chf, c.maxSimplificationError, c.maxEdgeLen, *cset);
    rcPolyMesh* pmesh = rcAllocPolyMesh();
    rcBuildPolyMesh(&ctx, *cset, c.maxVertsPerPoly, *pmesh);
    rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
    rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, c.detailSampleDist, c.detailSampleMaxError, *dmesh);
    for (int i = 0; i < pmesh->npolys; ++i)
      pmesh->flags[i] = fb::NavPolyFlags(pmesh->areas[i], static_cast<int>(g.doorOwners.size()));
    dtNavMeshCreateParams params = fb::DetourCreateParams(*pmesh, *dmesh, s, c);
    unsigned char* data = nullptr;
    int size = 0;
    polys = pmesh->npolys;
    if (!dtCreateNavMeshData(&params, &data, &size)) state.SkipWithError("Detour refused the mesh");
    dtNavMesh* mesh = dtAllocNavMesh();
    mesh->init(data, size, DT_TILE_FREE_DATA);
    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    query->init(mesh, std::clamp(pmesh->npolys + 8, 64, 65535));
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);
    rcFreePolyMeshDetail(dmesh);
    rcFreePolyMesh(pmesh);
    rcFreeContourSet(cset);
    rcFreeCompactHeightfield(chf);
  }
  state.counters["polygons"] = polys;
}
BENCHMARK(BM_Game2RawRecastBuild)->Unit(benchmark::kMillisecond);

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

// Loads Game2 for `seed`, starts the match and puts the player's kid on an AIKid, as `fusebox
// run --autopilot` does. False when the map does not load.
bool StartAutopilotMatch(int seed) {
  fb::Random::InitState(seed);
  if (!fb::SceneManager::LoadImmediately("Game2")) return false;
  fb::SceneManager::Frame(1.0f / 60.0f);
  fb::GameController& gc = *fb::GameController::instance;
  gc.StartGame(false);
  if (gc.player) {
    auto* ai = gc.player->gameObject()->AddComponent<fb::AIKid>();
    ai->character = gc.player;
    ai->agent = gc.player->gameObject()->GetComponent<fb::NavAgent>();
    ai->StartGame();
  }
  return true;
}

bool MatchRunning() {
  return fb::GameController::instance && fb::GameController::instance->gameStarted;
}

double Percentile(std::vector<double> v, int percent) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, v.size() * static_cast<size_t>(percent) / 100)];
}

// Whole matches on Game2, one per seed of 1 .. range(0), each played to its end with every
// character on the computer (the player's kid on the same AI as the others, as `fusebox run
// --autopilot` plays it). Only the frames are timed, one steady-clock reading per frame; loading
// is BM_LoadGame2's. Counters:
//   sim_x           match seconds per wall second over all the frames (the headless speed-up)
//   frame_us_p50    median frame, microseconds; frame_us_p99 its slowest 1 %; p99_over_p50
//   frame_over_lib  frame time over the time spent inside Bullet (step, ray tests) and Detour
//                   (path queries, point lookups), measured in the same frames
//   cpu_us_p50, cpu_p99_over_p50  with range(1) = 1 only: the same spread in the thread's own
//                   CPU time per frame, which leaves out the time the thread waited for a core (a
//                   shared machine's preemption shows in the wall-clock tail, not here). The two
//                   clock reads cost about a microsecond a frame, so the other figures come
//                   from the run without them.
void BM_Game2Matches(benchmark::State& state) {
  Quiet();
  const int seeds = static_cast<int>(state.range(0));
  const bool cpuSpread = state.range(1) == 1;
  constexpr float kDt = 1.0f / 60.0f;
  using Clock = std::chrono::steady_clock;
  std::vector<double> frameNs, cpuNs;
  double simSeconds = 0, wallNs = 0, libNs = 0;
  auto threadCpuNs = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
  };
  for (auto _ : state) {
    frameNs.clear();
    cpuNs.clear();
    simSeconds = wallNs = libNs = 0;
    for (int seed = 1; seed <= seeds; ++seed) {
      if (!StartAutopilotMatch(seed)) {
        state.SkipWithError("Game2 did not load");
        return;
      }
      fb::LibraryTime::Reset();
      fb::LibraryTime::enabled = true;
      // An hour of match time at most: a match that never ends is a fault, not a figure.
      for (int f = 0; f < 3600 * 60 && MatchRunning(); ++f) {
        const double c0 = cpuSpread ? threadCpuNs() : 0.0;
        const Clock::time_point t0 = Clock::now();
        fb::SceneManager::Frame(kDt);
        const double ns = static_cast<double>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count());
        if (cpuSpread) cpuNs.push_back(threadCpuNs() - c0);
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
  if (cpuNs.empty()) return;
  std::sort(cpuNs.begin(), cpuNs.end());
  const double cpuP50 = cpuNs[cpuNs.size() / 2];
  state.counters["cpu_us_p50"] = cpuP50 * 1e-3;
  state.counters["cpu_p99_over_p50"] =
      cpuNs[std::min(cpuNs.size() - 1, cpuNs.size() * 99 / 100)] / cpuP50;
}
BENCHMARK(BM_Game2Matches)
    ->Args({8, 0})
    ->Args({8, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// A fixed piece of work for the clock's own spread: integer mixing over 2 KiB that stays in
// the first-level cache, `rounds` times over. The same instructions every call.
uint32_t SteadyWork(std::vector<uint32_t>& words, int rounds) {
  uint32_t acc = 1;
  for (int r = 0; r < rounds; ++r)
    for (uint32_t& w : words) {
      acc = (acc ^ w) * 2654435761u;
      w = acc >> 7;
    }
  return acc;
}

// The frame's own tail, told apart from the machine's. The matches of BM_Game2Matches (seeds
// 1 .. range(0)) are played range(1) times over; a seed plays the same frames every time, so
// the fastest of a frame's plays is its cost with as little of the shared machine's noise
// (a busy neighbour core, preemption) as the plays could avoid. After every frame a fixed piece
// of work of about the median frame's length is timed the same way, under the same
// conditions. Counters:
//   frame_us_p50, frame_p99_over_p50    the first play's frames, as BM_Game2Matches counts them
//   fastest_us_p50, fastest_p99_over_p50  the fastest play of each frame
//   typical_us_p50, typical_p99_over_p50  the median play of each frame: a frame slow in most
//                                       of its plays stays slow here, one slowed once does not
//   steady_us_p50, steady_p99_over_p50  the fixed work: the spread the machine alone gives to
//                                       work that never varies
void BM_Game2FrameTail(benchmark::State& state) {
  Quiet();
  const int seeds = static_cast<int>(state.range(0));
  const int plays = static_cast<int>(state.range(1));
  constexpr float kDt = 1.0f / 60.0f;
  using Clock = std::chrono::steady_clock;
  auto since = [](Clock::time_point t0) {
    return static_cast<double>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count());
  };
  std::vector<uint32_t> words(512, 7u);
  uint32_t sink = 0;
  // About 16 us of fixed work (the median frame's length), sized on this machine from the
  // median of a few timings before anything else is timed.
  constexpr int kProbeRounds = 64;
  std::vector<double> probe;
  for (int i = 0; i < 21; ++i) {
    const Clock::time_point t0 = Clock::now();
    sink += SteadyWork(words, kProbeRounds);
    probe.push_back(since(t0));
  }
  const int rounds =
      std::max(1, static_cast<int>(16000.0 * kProbeRounds / std::max(1.0, Percentile(probe, 50))));
  std::vector<double> firstPlay, fastest, steady;
  std::vector<std::vector<double>> playsOf;  // every play's time of each frame
  for (auto _ : state) {
    double wallNs = 0;
    for (int play = 0; play < plays; ++play) {
      size_t frame = 0;
      for (int seed = 1; seed <= seeds; ++seed) {
        if (!StartAutopilotMatch(seed)) {
          state.SkipWithError("Game2 did not load");
          return;
        }
        for (int f = 0; f < 3600 * 60 && MatchRunning(); ++f, ++frame) {
          const Clock::time_point t0 = Clock::now();
          fb::SceneManager::Frame(kDt);
          const double ns = since(t0);
          wallNs += ns;
          const Clock::time_point s0 = Clock::now();
          sink += SteadyWork(words, rounds);
          steady.push_back(since(s0));
          if (play == 0) {
            firstPlay.push_back(ns);
            fastest.push_back(ns);
            playsOf.push_back({ns});
          } else if (frame < fastest.size()) {
            fastest[frame] = std::min(fastest[frame], ns);
            playsOf[frame].push_back(ns);
          }
        }
      }
      if (frame != fastest.size()) {
        state.SkipWithError("a seed played different frames on another play");
        return;
      }
    }
    state.SetIterationTime(wallNs * 1e-9);
  }
  fb::SceneManager::Unload();
  benchmark::DoNotOptimize(sink);
  if (firstPlay.empty()) return;
  auto report = [&state](const char* name, const std::vector<double>& v) {
    const double p50 = Percentile(v, 50);
    state.counters[std::string(name) + "_us_p50"] = p50 * 1e-3;
    state.counters[std::string(name) + "_p99_over_p50"] = p50 > 0 ? Percentile(v, 99) / p50 : 0;
  };
  report("frame", firstPlay);
  report("fastest", fastest);
  std::vector<double> typical;
  typical.reserve(playsOf.size());
  for (const std::vector<double>& p : playsOf) typical.push_back(Percentile(p, 50));
  report("typical", typical);
  report("steady", steady);
  state.counters["frames"] = static_cast<double>(firstPlay.size());
}
BENCHMARK(BM_Game2FrameTail)
    ->Args({8, 5})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The machine's own interruptions, with none of the game's work: the clock read back to back for
// range(0) milliseconds, every gap of 2 us or more between two readings counted as a stall (a
// reading takes tens of nanoseconds; a longer gap is time this thread did not run: the kernel's
// tick, or a virtual machine's core taken away by its host). Counters:
//   stalls_per_s                 how often the thread is stopped
//   stall_us_p50, stall_us_p99   for how long
//   lost_pct                     the share of the time lost to them
//   hit_pct                      the share of back-to-back stretches of range(1) us of running
//                                (a frame's work) that meet at least one stall. Above 1 %, the
//                                slowest 1 % of frames that long are stalled frames, whatever
//                                they compute: their wall-clock p99 then measures the machine.
void BM_ClockStalls(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const auto span = std::chrono::milliseconds(state.range(0));
  const double stretchNs = static_cast<double>(state.range(1)) * 1e3;
  constexpr double kStallNs = 2000.0;
  std::vector<double> lengths;
  double lostNs = 0, runNs = 0, spanNs = 0;
  size_t hit = 0;
  for (auto _ : state) {
    lengths.clear();
    lostNs = runNs = 0;
    hit = 0;
    // The stretches are of running time, as a frame's work is: a stall lengthens the stretch it
    // falls in, which is hit once however many stalls it meets.
    size_t unhit = 0;  // the first stretch no stall has reached yet
    const Clock::time_point start = Clock::now();
    Clock::time_point prev = start, now = start;
    do {
      now = Clock::now();
      const auto gap = static_cast<double>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(now - prev).count());
      if (gap < kStallNs) {
        runNs += gap;
      } else {
        lengths.push_back(gap);
        lostNs += gap;
        const auto stretch = static_cast<size_t>(runNs / stretchNs);
        if (stretch >= unhit) {
          ++hit;
          unhit = stretch + 1;
        }
      }
      prev = now;
    } while (now - start < span);
    spanNs = runNs + lostNs;
    state.SetIterationTime(spanNs * 1e-9);
  }
  const double stretches = std::max(1.0, std::floor(runNs / stretchNs));
  state.counters["stalls_per_s"] = static_cast<double>(lengths.size()) / (spanNs * 1e-9);
  state.counters["stall_us_p50"] = Percentile(lengths, 50) * 1e-3;
  state.counters["stall_us_p99"] = Percentile(lengths, 99) * 1e-3;
  state.counters["lost_pct"] = 100.0 * lostNs / spanNs;
  state.counters["hit_pct"] = 100.0 * static_cast<double>(hit) / stretches;
}
// Two seconds; stretches of 11 us, the median headless Game2 frame.
BENCHMARK(BM_ClockStalls)
    ->Args({2000, 11})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

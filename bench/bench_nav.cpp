// Navigation: path queries through NavAgent against the same calls made on raw Detour, the
// cost of an unreachable query against a reachable one, and the navmesh build of a 60 x 60 map.
// The browser build runs the same map and queries through its own backend (no raw Detour there):
//
//   build/release/bench/bench_nav
//   node --no-experimental-fetch build/web/bench/bench_nav.js   (web tree with FUSEBOX_BENCH=ON)
#include <benchmark/benchmark.h>
#if !defined(__EMSCRIPTEN__)
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#endif

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/internal/SceneAccess.h"
#include "engine/nav/NavAgent.h"
#include "engine/nav/NavMeshSurface.h"
#include "engine/nav/NavMeshSystem.h"
#include "engine/nav/internal/NavMeshAccess.h"
#include "engine/physics/Collider.h"

namespace {

using fb::NavMeshSystem;

constexpr float kHalf = 30.0f;          // the map spans -30 .. 30 on x and z
const glm::vec3 kPenCenter(22, 0, 22);  // a walled pen: its inside is an island of its own
constexpr float kPenHalf = 3.0f;

void AddBox(fb::Scene& s, const glm::vec3& pos, const glm::vec3& size, float yaw,
            bool ground = false) {
  fb::GameObject* go = s.CreateGameObject(ground ? "Ground" : "Obstacle");
  go->transform().SetPosition(pos);
  go->transform().SetEulerAngles({0, yaw, 0});
  go->AddComponent<fb::BoxCollider>()->size = size;
  if (ground) go->AddComponent<fb::NavMeshSurface>();
}

bool InPen(const glm::vec3& p, float margin) {
  return std::abs(p.x - kPenCenter.x) < kPenHalf + margin &&
         std::abs(p.z - kPenCenter.z) < kPenHalf + margin;
}

// The test map: 60 x 60 ground, 90 seeded boxes and 40 trees, and the pen.
struct Map {
  std::unique_ptr<fb::Scene> scene = std::make_unique<fb::Scene>("BenchMap");
  NavMeshSystem* nav = nullptr;
  fb::NavAgent* agent = nullptr;

  Map() {
    fb::Scene& s = *scene;
    AddBox(s, {0, -0.5f, 0}, {2 * kHalf, 1, 2 * kHalf}, 0, true);
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> pos(-kHalf + 2, kHalf - 2), len(0.5f, 4.0f), yaw(0, 180);
    for (int i = 0; i < 90; ++i) {
      glm::vec3 p(pos(rng), 1, pos(rng));
      if (InPen(p, 3)) continue;
      AddBox(s, p, {len(rng), 2, len(rng) * 0.4f}, yaw(rng));
    }
    for (int i = 0; i < 40; ++i) {
      glm::vec3 p(pos(rng), 1, pos(rng));
      if (InPen(p, 2)) continue;
      fb::GameObject* tree = s.CreateGameObject("Tree");
      tree->transform().SetPosition(p);
      tree->AddComponent<fb::CapsuleCollider>()->radius = 0.4f;
    }
    const float t = 0.5f, w = 2 * kPenHalf + t;
    AddBox(s, kPenCenter + glm::vec3(0, 1, kPenHalf), {w, 2, t}, 0);
    AddBox(s, kPenCenter + glm::vec3(0, 1, -kPenHalf), {w, 2, t}, 0);
    AddBox(s, kPenCenter + glm::vec3(kPenHalf, 1, 0), {t, 2, w}, 0);
    AddBox(s, kPenCenter + glm::vec3(-kPenHalf, 1, 0), {t, 2, w}, 0);

    fb::GameObject* kid = s.CreateGameObject("Kid");
    agent = kid->AddComponent<fb::NavAgent>();
    auto sys = std::make_unique<NavMeshSystem>();
    fb::NavMeshSettings settings;
    settings.cellSize = 0.2f;
    sys->SetSettings(settings);
    nav = sys.get();
    fb::SceneAccess::AddSystem(s, "navmesh", std::move(sys));
    fb::SceneAccess::Activate(s);  // builds the mesh and wakes the agent
  }
};

Map& TheMap() {
  static Map map;
  return map;
}

struct Query {
  glm::vec3 start, end;
};

// 10,000 seeded queries whose ends are both on the main island (so every one searches).
const std::vector<Query>& Reachable() {
  static const std::vector<Query> queries = [] {
    Map& m = TheMap();
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> pos(-kHalf, kHalf);
    const int pen = m.nav->IslandAt(kPenCenter);
    std::vector<Query> q;
    while (q.size() < 10000) {
      glm::vec3 a(pos(rng), 0, pos(rng)), b(pos(rng), 0, pos(rng));
      const int ia = m.nav->IslandAt(a);
      if (ia >= 0 && ia != pen && m.nav->IslandAt(b) == ia) q.push_back({a, b});
    }
    return q;
  }();
  return queries;
}

// The same starts, each aimed into the pen.
const std::vector<Query>& IntoThePen() {
  static const std::vector<Query> queries = [] {
    std::vector<Query> q = Reachable();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> off(-kPenHalf + 1, kPenHalf - 1);
    for (Query& x : q) x.end = kPenCenter + glm::vec3(off(rng), 0, off(rng));
    return q;
  }();
  return queries;
}

void RunAgent(benchmark::State& state, const std::vector<Query>& queries, bool expect) {
  Map& m = TheMap();
  fb::NavPath path;
  size_t i = 0, wrong = 0;
  for (auto _ : state) {
    const Query& q = queries[i];
    i = (i + 1) % queries.size();
    m.agent->transform().SetPosition(q.start);
    bool ok = m.agent->CalculatePath(q.end, path);
    wrong += ok != expect;
    benchmark::DoNotOptimize(path.corners.data());
  }
  if (wrong) state.SkipWithError("a query did not give the expected result");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

#if !defined(__EMSCRIPTEN__)
// The same work done on raw Detour: snap both ends, search, straighten, check every status.
struct RawDetour {
  dtNavMeshQuery* query = dtAllocNavMeshQuery();
  dtQueryFilter filter;
  std::vector<dtPolyRef> corridor = std::vector<dtPolyRef>(NavMeshSystem::kMaxPathPolys);
  std::vector<float> straight = std::vector<float>(3 * (NavMeshSystem::kMaxPathPolys + 2));
  float extents[3];

  RawDetour() {
    Map& m = TheMap();
    query->init(fb::NavMeshAccess::DetourMesh(*m.nav), fb::NavMeshAccess::SearchNodeLimit(*m.nav));
    extents[0] = extents[2] = m.nav->settings().tolerance;
    extents[1] = m.nav->settings().verticalTolerance;
  }
  ~RawDetour() { dtFreeNavMeshQuery(query); }

  bool Path(const glm::vec3& a, const glm::vec3& b, std::vector<glm::vec3>& out) {
    out.clear();
    dtPolyRef sref = 0, eref = 0;
    float spos[3], epos[3];
    const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
    if (dtStatusFailed(query->findNearestPoly(pa, extents, &filter, &sref, spos)) || !sref)
      return false;
    if (dtStatusFailed(query->findNearestPoly(pb, extents, &filter, &eref, epos)) || !eref)
      return false;
    int n = 0;
    dtStatus st = query->findPath(sref, eref, spos, epos, &filter, corridor.data(), &n,
                                  NavMeshSystem::kMaxPathPolys);
    if (dtStatusFailed(st) || (st & (DT_PARTIAL_RESULT | DT_OUT_OF_NODES | DT_BUFFER_TOO_SMALL)) ||
        n <= 0)
      return false;
    int count = 0;
    st = query->findStraightPath(spos, epos, corridor.data(), n, straight.data(), nullptr, nullptr,
                                 &count, static_cast<int>(straight.size() / 3));
    if (dtStatusFailed(st) || count <= 0) return false;
    out.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
      out[static_cast<size_t>(i)] = {straight[3 * i], straight[3 * i + 1], straight[3 * i + 2]};
    return true;
  }
};

void RunRaw(benchmark::State& state, const std::vector<Query>& queries, bool expect) {
  static RawDetour raw;
  std::vector<glm::vec3> corners;
  size_t i = 0, wrong = 0;
  for (auto _ : state) {
    const Query& q = queries[i];
    i = (i + 1) % queries.size();
    bool ok = raw.Path(q.start, q.end, corners);
    wrong += ok != expect;
    benchmark::DoNotOptimize(corners.data());
  }
  if (wrong) state.SkipWithError("a query did not give the expected result");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
#endif

void BM_Query_NavAgent(benchmark::State& state) { RunAgent(state, Reachable(), true); }
void BM_Unreachable_NavAgent(benchmark::State& state) { RunAgent(state, IntoThePen(), false); }
#if !defined(__EMSCRIPTEN__)
void BM_Query_RawDetour(benchmark::State& state) { RunRaw(state, Reachable(), true); }
// What the island check saves: raw Detour searches the whole main island for the pen.
void BM_Unreachable_RawDetour(benchmark::State& state) { RunRaw(state, IntoThePen(), false); }
#endif

void BM_Build_60x60(benchmark::State& state) {
  Map m;  // its own copy: the query benchmarks keep pointers into the shared map's mesh
  for (auto _ : state) {
    bool ok = m.nav->Build(*m.scene);
    if (!ok) state.SkipWithError("no mesh");
  }
  state.counters["polygons"] = m.nav->polygonCount();
  state.counters["islands"] = m.nav->islandCount();
}

BENCHMARK(BM_Query_NavAgent)->Iterations(10000 * 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Unreachable_NavAgent)->Iterations(10000 * 20)->Unit(benchmark::kMicrosecond);
#if !defined(__EMSCRIPTEN__)
BENCHMARK(BM_Query_RawDetour)->Iterations(10000 * 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Unreachable_RawDetour)->Iterations(10000 * 2)->Unit(benchmark::kMicrosecond);
#endif
BENCHMARK(BM_Build_60x60)->Unit(benchmark::kMillisecond);

}  // namespace

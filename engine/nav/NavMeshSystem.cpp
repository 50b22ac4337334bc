#include "engine/nav/NavMeshSystem.h"

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/Recast.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/nav/NavMeshIgnore.h"
#include "engine/nav/NavMeshObstacle.h"
#include "engine/nav/NavMeshSurface.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/serial/SettingsBlock.h"
#include "engine/time/LibraryTime.h"

namespace fb {

// ---------------------------------------------------------------------------------------------
// Settings

namespace {

const SettingsTable<NavMeshSettings>& SettingsFields() {
  static const SettingsTable<NavMeshSettings> table = [] {
    SettingsTable<NavMeshSettings> t;
    t.Field("cellSize", &NavMeshSettings::cellSize).Range(0.01f, 10.0f).Tooltip("Voxel size across, units");
    t.Field("cellHeight", &NavMeshSettings::cellHeight).Range(0.01f, 10.0f).Tooltip("Voxel height, units");
    t.Field("agentRadius", &NavMeshSettings::agentRadius).Range(0.0f, 50.0f).Tooltip("Clearance kept from walls");
    t.Field("agentHeight", &NavMeshSettings::agentHeight).Range(0.0f, 100.0f).ExclusiveMin();
    t.Field("agentClimb", &NavMeshSettings::agentClimb).Range(0.0f, 50.0f).Tooltip("Highest step walked up");
    t.Field("maxSlope", &NavMeshSettings::maxSlope).Range(0.0f, 89.0f).Tooltip("Steepest walkable slope, degrees");
    t.Field("tolerance", &NavMeshSettings::tolerance).Range(0.0f, 100.0f).ExclusiveMin()
        .Tooltip("How far across a query point may lie from the mesh");
    t.Field("verticalTolerance", &NavMeshSettings::verticalTolerance).Range(0.0f, 100.0f).ExclusiveMin()
        .Tooltip("How far above or below a query point may lie from the mesh");
    return t;
  }();
  return table;
}

}  // namespace

bool NavMeshSystem::Configure(const SettingsBlock& settings, std::string& error) {
  return settings.Read(SettingsFields(), _settings, error);
}

// ---------------------------------------------------------------------------------------------
// Gathering the scene's static geometry

namespace {

struct Volume {
  std::vector<float> hull;  // footprint, (x, 0, z) per point
  float ymin, ymax;
  int door = -1;  // the door's slot, for the footprints of doors
};

// What a collider is to the mesh.
enum class Part { Ground, Obstacle, Door };

struct Geometry {
  std::vector<float> verts;
  std::vector<int> tris;
  std::vector<unsigned char> areas;
  std::vector<int> groundTris;  // indices into tris/3 of the ground triangles
  std::vector<Volume> obstacles;
  std::vector<Volume> doors;
  std::vector<NavMeshObstacle*> doorOwners;  // by slot
  bool haveGround = false;
  // Extent of the walkable ground faces (valid when haveWalkable).
  bool haveWalkable = false;
  glm::vec3 walkMin{0.0f}, walkMax{0.0f};
};

bool ActiveAtLoad(const GameObject& go) {
  for (const Transform* t = &go.transform(); t; t = t->parent())
    if (!t->gameObject()->activeSelf()) return false;
  return true;
}

// A RigidBody or an enabled NavMeshIgnore on the object or above it keeps its colliders out.
bool Excluded(const GameObject& go) {
  for (const Transform* t = &go.transform(); t; t = t->parent()) {
    const GameObject* o = t->gameObject();
    if (o->GetComponent<RigidBody>()) return true;
    if (auto* ig = o->GetComponent<NavMeshIgnore>(); ig && ig->enabled()) return true;
  }
  return false;
}

std::vector<float> HullXZ(const std::vector<glm::vec3>& pts) {
  std::vector<glm::vec2> p;
  p.reserve(pts.size());
  for (auto& v : pts) p.emplace_back(v.x, v.z);
  std::sort(p.begin(), p.end(), [](const glm::vec2& a, const glm::vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  auto cross = [](const glm::vec2& o, const glm::vec2& a, const glm::vec2& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  };
  std::vector<glm::vec2> h(2 * p.size());
  size_t k = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  for (size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  h.resize(k > 1 ? k - 1 : k);
  std::vector<float> out;
  for (auto& v : h) out.insert(out.end(), {v.x, 0.0f, v.y});
  return out;
}

// Adds a convex solid given by its world points and faces (triangles, any winding). A door is
// only marked on the mesh, never rasterized: its faces would take the ground under it away.
void AddSolid(Geometry& g, const std::vector<glm::vec3>& pts, const std::vector<std::array<int, 3>>& faces,
              Part part, int door) {
  const bool ground = part == Part::Ground;
  glm::vec3 centroid(0.0f), lo(pts[0]), hi(pts[0]);
  for (auto& p : pts) {
    centroid += p;
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  centroid /= static_cast<float>(pts.size());
  // Degenerate (zero-sized or zero-scaled) shapes add nothing.
  if (!(hi.x - lo.x > 1e-6f) || !(hi.z - lo.z > 1e-6f) || !std::isfinite(hi.x + hi.y + hi.z + lo.x + lo.y + lo.z))
    return;
  if (part == Part::Door) {
    g.doors.push_back({HullXZ(pts), lo.y, hi.y, door});
    return;
  }
  int base = static_cast<int>(g.verts.size() / 3);
  for (auto& p : pts) g.verts.insert(g.verts.end(), {p.x, p.y, p.z});
  for (auto f : faces) {
    // Recast reads the slope from the winding: make every face point away from the centre.
    glm::vec3 a = pts[f[0]], b = pts[f[1]], c = pts[f[2]];
    glm::vec3 n = glm::cross(b - a, c - a);
    if (glm::dot(n, (a + b + c) / 3.0f - centroid) < 0.0f) std::swap(f[1], f[2]);
    if (ground) g.groundTris.push_back(static_cast<int>(g.tris.size() / 3));
    g.tris.insert(g.tris.end(), {base + f[0], base + f[1], base + f[2]});
    g.areas.push_back(RC_NULL_AREA);
  }
  if (ground) {
    g.haveGround = true;
  } else {
    g.obstacles.push_back({HullXZ(pts), lo.y, hi.y});
  }
}

const std::vector<std::array<int, 3>>& BoxFaces() {
  // Corners indexed by bits: x = bit 0, y = bit 1, z = bit 2.
  static const std::vector<std::array<int, 3>> f = {
      {0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5},  // z- and z+
      {0, 4, 5}, {0, 5, 1}, {2, 3, 7}, {2, 7, 6},  // y- and y+
      {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3},  // x- and x+
  };
  return f;
}

void AddBox(Geometry& g, const glm::mat4& m, const glm::vec3& center, const glm::vec3& size, Part part, int door) {
  std::vector<glm::vec3> pts;
  glm::vec3 h = glm::abs(size) * 0.5f;
  for (int i = 0; i < 8; ++i) {
    glm::vec3 c = center + glm::vec3((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z);
    pts.emplace_back(m * glm::vec4(c, 1.0f));
  }
  AddSolid(g, pts, BoxFaces(), part, door);
}

// An upright prism round a circle of `radius` (circumscribed), from y0 to y1 in local units.
void AddPrism(Geometry& g, const glm::mat4& m, const glm::vec3& center, float radius, float y0, float y1,
              Part part, int door) {
  constexpr int kSides = 12;
  const float r = std::abs(radius) / std::cos(glm::pi<float>() / kSides);
  std::vector<glm::vec3> pts;
  for (int i = 0; i < kSides; ++i) {
    float a = 2.0f * glm::pi<float>() * static_cast<float>(i) / kSides;
    for (float y : {y0, y1})
      pts.emplace_back(m * glm::vec4(center + glm::vec3(r * std::cos(a), y, r * std::sin(a)), 1.0f));
  }
  std::vector<std::array<int, 3>> faces;
  for (int i = 0; i < kSides; ++i) {
    int b0 = 2 * i, t0 = b0 + 1, b1 = 2 * ((i + 1) % kSides), t1 = b1 + 1;
    faces.push_back({b0, b1, t1});
    faces.push_back({b0, t1, t0});
    if (i >= 1 && i + 1 < kSides) {
      faces.push_back({0, b0, b1});
      faces.push_back({1, t0, t1});
    }
  }
  AddSolid(g, pts, faces, part, door);
}

// The NavMeshObstacle on the object or nearest above it.
NavMeshObstacle* DoorOf(GameObject& go) {
  for (Transform* t = &go.transform(); t; t = t->parent())
    if (auto* o = t->gameObject()->GetComponent<NavMeshObstacle>()) return o;
  return nullptr;
}

Geometry Gather(const Scene& scene, float walkableSlope) {
  Geometry g;
  scene.ForEachObject([&](GameObject& go) {
    if (!ActiveAtLoad(go) || Excluded(go)) return;
    auto* surface = go.GetComponent<NavMeshSurface>();
    Part part = surface && surface->enabled() ? Part::Ground : Part::Obstacle;
    int door = -1;
    if (NavMeshObstacle* owner = part == Part::Obstacle ? DoorOf(go) : nullptr) {
      auto it = std::find(g.doorOwners.begin(), g.doorOwners.end(), owner);
      if (it != g.doorOwners.end()) {
        door = static_cast<int>(it - g.doorOwners.begin());
      } else if (g.doorOwners.size() < static_cast<size_t>(NavMeshSystem::kMaxObstacles)) {
        door = static_cast<int>(g.doorOwners.size());
        g.doorOwners.push_back(owner);
      } else if (owner->_slot != -2) {
        owner->_slot = -2;  // warned
        Log::Warning("NavMesh: more than " + std::to_string(NavMeshSystem::kMaxObstacles) +
                     " obstacles that open; " + ToText(static_cast<const Object*>(owner->gameObject())) +
                     " blocks for good");
      }
      if (door >= 0) part = Part::Door;
    }
    glm::mat4 m = go.transform().localToWorldMatrix();
    for (Behaviour* c : go.components()) {
      if (!c->enabled()) continue;
      if (c->type()->IsA(&TypeOf<BoxCollider>())) {
        auto* b = static_cast<BoxCollider*>(c);
        if (!b->isTrigger) AddBox(g, m, b->center, b->size, part, door);
      } else if (c->type()->IsA(&TypeOf<CapsuleCollider>())) {
        auto* cap = static_cast<CapsuleCollider*>(c);
        float half = std::max(cap->height, 2.0f * cap->radius) * 0.5f;
        if (!cap->isTrigger) AddPrism(g, m, cap->center, cap->radius, -half, half, part, door);
      } else if (c->type()->IsA(&TypeOf<SphereCollider>())) {
        auto* s = static_cast<SphereCollider*>(c);
        if (!s->isTrigger) AddPrism(g, m, s->center, s->radius, -s->radius, s->radius, part, door);
      }
    }
  });
  if (!g.groundTris.empty()) {
    // Recast marks the walkable ones among the ground triangles; obstacles stay null.
    std::vector<int> tris;
    for (int t : g.groundTris) tris.insert(tris.end(), g.tris.begin() + 3 * t, g.tris.begin() + 3 * t + 3);
    std::vector<unsigned char> areas(g.groundTris.size(), RC_NULL_AREA);
    rcMarkWalkableTriangles(nullptr, walkableSlope, g.verts.data(), static_cast<int>(g.verts.size() / 3),
                            tris.data(), static_cast<int>(g.groundTris.size()), areas.data());
    for (size_t i = 0; i < g.groundTris.size(); ++i) {
      g.areas[static_cast<size_t>(g.groundTris[i])] = areas[i];
      if (areas[i] == RC_NULL_AREA) continue;
      for (int k = 0; k < 3; ++k) {
        const float* v = &g.verts[3 * static_cast<size_t>(tris[3 * i + static_cast<size_t>(k)])];
        const glm::vec3 p(v[0], v[1], v[2]);
        g.walkMin = g.haveWalkable ? glm::min(g.walkMin, p) : p;
        g.walkMax = g.haveWalkable ? glm::max(g.walkMax, p) : p;
        g.haveWalkable = true;
      }
    }
  }
  return g;
}

template <class T, void (*Free)(T*)>
struct RcDeleter {
  void operator()(T* p) const { Free(p); }
};
using HeightfieldPtr = std::unique_ptr<rcHeightfield, RcDeleter<rcHeightfield, rcFreeHeightField>>;
using CompactPtr = std::unique_ptr<rcCompactHeightfield, RcDeleter<rcCompactHeightfield, rcFreeCompactHeightfield>>;
using ContoursPtr = std::unique_ptr<rcContourSet, RcDeleter<rcContourSet, rcFreeContourSet>>;
using PolyMeshPtr = std::unique_ptr<rcPolyMesh, RcDeleter<rcPolyMesh, rcFreePolyMesh>>;
using DetailPtr = std::unique_ptr<rcPolyMeshDetail, RcDeleter<rcPolyMeshDetail, rcFreePolyMeshDetail>>;

constexpr unsigned short kWalkFlag = 1;
// Door n's polygons have area kFirstDoorArea + n and carry the filter bit DoorFlag(n) besides
// kWalkFlag; the filter excludes the bits of the closed doors.
constexpr unsigned char kFirstDoorArea = 1;
static_assert(kFirstDoorArea + NavMeshSystem::kMaxObstacles < RC_WALKABLE_AREA);
static_assert(NavMeshSystem::kMaxObstacles < 16);
unsigned short DoorFlag(int slot) { return static_cast<unsigned short>(2u << slot); }

// The footprint widened by `r` on every side (the hull of its corners moved by r along x and z).
std::vector<float> Widened(const std::vector<float>& hull, float r) {
  std::vector<glm::vec3> pts;
  for (size_t i = 0; i + 2 < hull.size(); i += 3)
    for (float dx : {-r, r})
      for (float dz : {-r, r}) pts.emplace_back(hull[i] + dx, 0.0f, hull[i + 2] + dz);
  return HullXZ(pts);
}
constexpr int kMaxSpanCells = RC_SPAN_MAX_HEIGHT - 1;

}  // namespace

// ---------------------------------------------------------------------------------------------
// The Detour side

struct NavMeshSystem::Detour {
  dtNavMesh* mesh = nullptr;
  dtNavMeshQuery* query = nullptr;
  dtQueryFilter filter;
  float extents[3] = {0.5f, 1.6f, 0.5f};
  std::vector<dtPolyRef> corridor = std::vector<dtPolyRef>(kMaxPathPolys);
  std::vector<float> straight = std::vector<float>(3 * (kMaxPathPolys + 2));

  ~Detour() {
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);
  }

  // Snaps p onto the mesh: the nearest polygon within the box, and its point inside the box.
  bool Snap(const glm::vec3& p, const glm::vec3& lo, const glm::vec3& hi, dtPolyRef& ref, float* out) const {
    // Also refuses NaN (every comparison fails) and anything Detour would turn into tile
    // coordinates that overflow.
    if (!(p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z)) return false;
    const float c[3] = {p.x, p.y, p.z};
    ref = 0;
    dtStatus st = query->findNearestPoly(c, extents, &filter, &ref, out);
    if (dtStatusFailed(st) || ref == 0) return false;
    // The box only selects candidate polygons; their nearest point may still lie outside it.
    constexpr float kSlack = 1e-4f;
    return std::abs(out[0] - c[0]) <= extents[0] + kSlack && std::abs(out[1] - c[1]) <= extents[1] + kSlack &&
           std::abs(out[2] - c[2]) <= extents[2] + kSlack;
  }
};

namespace {

// A mesh kept for reuse: the bytes it was built from, and what Build derived besides Detour's
// objects.
struct KeptMesh {
  std::string key;
  std::shared_ptr<void> dt;  // the system's Detour objects
  int maxNodes = 0;
  glm::vec3 boundsMin{0.0f}, boundsMax{0.0f};
};

struct KeptMeshes {
  int capacity = 0;
  std::vector<KeptMesh> meshes;  // oldest first
};

KeptMeshes& Kept() {
  static KeptMeshes k;
  return k;
}

template <class T>
void AppendBytes(std::string& key, const T* data, size_t count) {
  key.append(reinterpret_cast<const char*>(data), count * sizeof(T));
}

// Everything a build reads, as bytes: the settings and the gathered geometry. Two equal keys
// give the same mesh.
std::string BuildKey(const NavMeshSettings& s, const Geometry& g) {
  std::string key;
  const float settings[] = {s.cellSize,   s.cellHeight, s.agentRadius, s.agentHeight,
                            s.agentClimb, s.maxSlope,   s.tolerance,   s.verticalTolerance};
  AppendBytes(key, settings, std::size(settings));
  const size_t counts[] = {g.verts.size(), g.tris.size(), g.areas.size(), g.obstacles.size(), g.doors.size()};
  AppendBytes(key, counts, std::size(counts));
  AppendBytes(key, g.verts.data(), g.verts.size());
  AppendBytes(key, g.tris.data(), g.tris.size());
  AppendBytes(key, g.areas.data(), g.areas.size());
  for (const auto* volumes : {&g.obstacles, &g.doors})
    for (const Volume& v : *volumes) {
      const size_t n = v.hull.size();
      AppendBytes(key, &n, 1);
      AppendBytes(key, v.hull.data(), n);
      const float ys[] = {v.ymin, v.ymax};
      AppendBytes(key, ys, 2);
      AppendBytes(key, &v.door, 1);
    }
  const glm::vec3 walk[] = {g.walkMin, g.walkMax};
  AppendBytes(key, walk, 2);
  return key;
}

}  // namespace

void NavMeshSystem::KeepBuiltMeshes(int count) {
  KeptMeshes& k = Kept();
  k.capacity = std::max(0, count);
  while (static_cast<int>(k.meshes.size()) > k.capacity) k.meshes.erase(k.meshes.begin());
}

NavMeshSystem::NavMeshSystem() = default;
NavMeshSystem::~NavMeshSystem() = default;

void NavMeshSystem::Reset() {
  _doors.clear();
  _closedDoors = 0;
  _dt.reset();
  _mesh = nullptr;
  _maxNodes = 0;
  _island.clear();
  _islandCount = 0;
}

void NavMeshSystem::OnObjectsCreated(Scene& scene) { Build(scene); }

bool NavMeshSystem::Build(const Scene& scene) {
  Reset();
  const NavMeshSettings& s = _settings;
  Geometry g = Gather(scene, s.maxSlope);
  if (!g.haveGround) return false;
  if (!g.haveWalkable) {
    Log::Warning("NavMesh: no ground face is flat enough to walk on; no navigation mesh");
    return false;
  }
  // What every build ends with, new or kept: the doors and the islands as this scene has them.
  auto finish = [&] {
    _mesh = _dt->mesh;
    const int doors = static_cast<int>(g.doorOwners.size());
    _doors.assign(g.doorOwners.begin(), g.doorOwners.end());
    for (int i = 0; i < doors; ++i) {
      g.doorOwners[static_cast<size_t>(i)]->_slot = i;
      if (g.doorOwners[static_cast<size_t>(i)]->isActiveAndEnabled()) _closedDoors |= DoorFlag(i);
    }
    _dt->filter.setExcludeFlags(_closedDoors);
    LabelIslands();
    return true;
  };
  std::string key;
  if (Kept().capacity > 0) {
    key = BuildKey(s, g);
    for (const KeptMesh& k : Kept().meshes)
      // A mesh another live scene queries stays that scene's: its filter carries that scene's doors.
      if (k.key == key && k.dt.use_count() == 1) {
        _dt = std::static_pointer_cast<Detour>(k.dt);
        _maxNodes = k.maxNodes;
        _boundsMin = k.boundsMin;
        _boundsMax = k.boundsMax;
        return finish();
      }
  }

  rcConfig cfg;
  std::memset(&cfg, 0, sizeof cfg);
  cfg.cs = s.cellSize;
  cfg.ch = s.cellHeight;
  cfg.walkableSlopeAngle = s.maxSlope;
  cfg.walkableHeight = std::max(3, static_cast<int>(std::ceil(s.agentHeight / s.cellHeight)));
  cfg.walkableClimb = static_cast<int>(std::floor(s.agentClimb / s.cellHeight));
  cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / s.cellSize));
  cfg.maxEdgeLen = static_cast<int>(12.0f / s.cellSize);
  cfg.maxSimplificationError = 1.3f;
  cfg.minRegionArea = 8;
  cfg.mergeRegionArea = 20 * 20;
  cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
  cfg.detailSampleDist = 6.0f * s.cellSize;
  cfg.detailSampleMaxError = s.cellHeight;
  // The walkable faces decide the extent; below them only a step down matters, above them only
  // an agent's headroom. Faces wholly outside (the underside of a ground slab) are skipped.
  cfg.bmin[0] = g.walkMin.x;
  cfg.bmin[1] = g.walkMin.y - s.agentClimb - s.cellHeight;
  cfg.bmin[2] = g.walkMin.z;
  cfg.bmax[0] = g.walkMax.x;
  cfg.bmax[1] = g.walkMax.y + s.agentHeight + s.cellHeight;
  cfg.bmax[2] = g.walkMax.z;
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
  const double ycells = (cfg.bmax[1] - cfg.bmin[1]) / cfg.ch;
  if (cfg.width < 1 || cfg.height < 1 || static_cast<int64_t>(cfg.width) * cfg.height > kMaxGridCells ||
      ycells > kMaxSpanCells) {
    Log::Error("NavMesh: the ground spans " + std::to_string(cfg.width) + " x " + std::to_string(cfg.height) +
               " x " + std::to_string(static_cast<int64_t>(ycells)) +
               " cells, beyond what the build allows; no navigation mesh");
    return false;
  }

  rcContext ctx(false);
  auto fail = [](const char* step) {
    Log::Error(std::string("NavMesh: Recast failed to ") + step + "; no navigation mesh");
    return false;
  };
  HeightfieldPtr hf(rcAllocHeightfield());
  if (!hf || !rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return fail("create the heightfield");
  if (!rcRasterizeTriangles(&ctx, g.verts.data(), static_cast<int>(g.verts.size() / 3), g.tris.data(),
                            g.areas.data(), static_cast<int>(g.areas.size()), *hf, cfg.walkableClimb))
    return fail("rasterize the scene");
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);

  CompactPtr chf(rcAllocCompactHeightfield());
  if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf))
    return fail("compact the heightfield");
  hf.reset();
  // Boxes are rasterized as surfaces, hollow inside: fill each obstacle's footprint so the
  // ground under it is gone, then erode so the agent's radius stays clear of it.
  for (const Volume& v : g.obstacles)
    rcMarkConvexPolyArea(&ctx, v.hull.data(), static_cast<int>(v.hull.size() / 3), v.ymin - s.agentClimb, v.ymax,
                         RC_NULL_AREA, *chf);
  // A door takes the ground under it and an agent's radius round it, so that closed it keeps
  // agents as clear of itself as a wall does.
  for (const Volume& v : g.doors) {
    const std::vector<float> hull = Widened(v.hull, s.agentRadius);
    rcMarkConvexPolyArea(&ctx, hull.data(), static_cast<int>(hull.size() / 3), v.ymin - s.agentClimb, v.ymax,
                         static_cast<unsigned char>(kFirstDoorArea + v.door), *chf);
  }
  if (cfg.walkableRadius > 0 && !rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) return fail("erode");
  if (!rcBuildDistanceField(&ctx, *chf)) return fail("build the distance field");
  if (!rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) return fail("build regions");
  ContoursPtr cset(rcAllocContourSet());
  if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset))
    return fail("trace contours");
  PolyMeshPtr pmesh(rcAllocPolyMesh());
  if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) return fail("build polygons");
  DetailPtr dmesh(rcAllocPolyMeshDetail());
  if (!dmesh || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
    return fail("build the detail mesh");
  if (pmesh->npolys == 0) {
    Log::Warning("NavMesh: the ground has no walkable area left for the agent; no navigation mesh");
    return false;
  }
  if (pmesh->nverts >= 0xffff) return fail("fit the mesh into one tile");
  const int doors = static_cast<int>(g.doorOwners.size());
  for (int i = 0; i < pmesh->npolys; ++i) {
    const int area = pmesh->areas[i];
    pmesh->flags[i] = area == RC_WALKABLE_AREA ? kWalkFlag : 0;
    if (area >= kFirstDoorArea && area < kFirstDoorArea + doors)
      pmesh->flags[i] = kWalkFlag | DoorFlag(area - kFirstDoorArea);
  }

  dtNavMeshCreateParams params;
  std::memset(&params, 0, sizeof params);
  params.verts = pmesh->verts;
  params.vertCount = pmesh->nverts;
  params.polys = pmesh->polys;
  params.polyAreas = pmesh->areas;
  params.polyFlags = pmesh->flags;
  params.polyCount = pmesh->npolys;
  params.nvp = pmesh->nvp;
  params.detailMeshes = dmesh->meshes;
  params.detailVerts = dmesh->verts;
  params.detailVertsCount = dmesh->nverts;
  params.detailTris = dmesh->tris;
  params.detailTriCount = dmesh->ntris;
  params.walkableHeight = s.agentHeight;
  params.walkableRadius = s.agentRadius;
  params.walkableClimb = s.agentClimb;
  rcVcopy(params.bmin, pmesh->bmin);
  rcVcopy(params.bmax, pmesh->bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&params, &data, &size)) return fail("pack the mesh");

  auto dt = std::make_shared<Detour>();
  dt->mesh = dtAllocNavMesh();
  if (!dt->mesh || dtStatusFailed(dt->mesh->init(data, size, DT_TILE_FREE_DATA))) {
    dtFree(data);  // not taken over on failure
    return fail("load the mesh into Detour");
  }
  // Enough nodes for every polygon: a search within one island never runs out.
  _maxNodes = std::clamp(pmesh->npolys + 8, 64, 65535);
  dt->query = dtAllocNavMeshQuery();
  if (!dt->query || dtStatusFailed(dt->query->init(dt->mesh, _maxNodes))) return fail("set up the query");
  dt->extents[0] = dt->extents[2] = s.tolerance;
  dt->extents[1] = s.verticalTolerance;
  _boundsMin = glm::vec3(pmesh->bmin[0], pmesh->bmin[1], pmesh->bmin[2]) -
               glm::vec3(s.tolerance, s.verticalTolerance, s.tolerance);
  _boundsMax = glm::vec3(pmesh->bmax[0], pmesh->bmax[1], pmesh->bmax[2]) +
               glm::vec3(s.tolerance, s.verticalTolerance, s.tolerance);
  _dt = std::move(dt);
  if (!key.empty()) {
    KeptMeshes& kept = Kept();
    if (static_cast<int>(kept.meshes.size()) >= kept.capacity) kept.meshes.erase(kept.meshes.begin());
    kept.meshes.push_back({std::move(key), _dt, _maxNodes, _boundsMin, _boundsMax});
  }
  return finish();
}

int NavMeshSystem::polygonCount() const {
  if (!_mesh) return 0;
  const dtMeshTile* tile = std::as_const(*_mesh).getTile(0);
  return tile && tile->header ? tile->header->polyCount : 0;
}

void NavMeshSystem::LabelIslands() {
  const dtMeshTile* tile = std::as_const(*_mesh).getTile(0);
  const int n = polygonCount();
  _island.assign(static_cast<size_t>(n), -1);
  _islandCount = 0;
  std::vector<int> stack;
  // Polygons behind a closed door belong to no island (and the filter refuses them).
  auto closed = [&](int i) { return (tile->polys[i].flags & _closedDoors) != 0; };
  for (int seed = 0; seed < n; ++seed) {
    if (_island[static_cast<size_t>(seed)] >= 0 || closed(seed)) continue;
    const int id = _islandCount++;
    _island[static_cast<size_t>(seed)] = id;
    stack.assign(1, seed);
    while (!stack.empty()) {
      const dtPoly& poly = tile->polys[stack.back()];
      stack.pop_back();
      for (unsigned int k = poly.firstLink; k != DT_NULL_LINK; k = tile->links[k].next) {
        const int next = static_cast<int>(_mesh->decodePolyIdPoly(tile->links[k].ref));
        if (next < 0 || next >= n || _island[static_cast<size_t>(next)] >= 0 || closed(next)) continue;
        _island[static_cast<size_t>(next)] = id;
        stack.push_back(next);
      }
    }
  }
}

void NavMeshSystem::SetObstacleClosed(const NavMeshObstacle& obstacle, bool closed) {
  const int slot = obstacle._slot;
  if (!_mesh || slot < 0 || static_cast<size_t>(slot) >= _doors.size() || _doors[static_cast<size_t>(slot)] != &obstacle)
    return;
  const unsigned short mask =
      closed ? static_cast<unsigned short>(_closedDoors | DoorFlag(slot)) : static_cast<unsigned short>(_closedDoors & ~DoorFlag(slot));
  if (mask == _closedDoors) return;
  _closedDoors = mask;
  _dt->filter.setExcludeFlags(_closedDoors);
  LabelIslands();
}

bool NavMeshSystem::ObstacleClosed(const NavMeshObstacle& obstacle) const {
  const int slot = obstacle._slot;
  return _mesh && slot >= 0 && static_cast<size_t>(slot) < _doors.size() && _doors[static_cast<size_t>(slot)] == &obstacle &&
         (_closedDoors & DoorFlag(slot)) != 0;
}

bool NavMeshSystem::CalculatePath(const glm::vec3& start, const glm::vec3& end, NavPath& path) {
  LibraryTime::Scope timing(LibraryTime::detourNs);
  path.corners.clear();
  if (!_mesh) return false;
  Detour& d = *_dt;
  dtPolyRef startRef = 0, endRef = 0;
  float startPos[3], endPos[3];
  if (!d.Snap(start, _boundsMin, _boundsMax, startRef, startPos) ||
      !d.Snap(end, _boundsMin, _boundsMax, endRef, endPos))
    return false;
  // An unreachable end is known without a search.
  const int startIsland = _island[_mesh->decodePolyIdPoly(startRef)];
  if (startIsland < 0 || startIsland != _island[_mesh->decodePolyIdPoly(endRef)]) return false;

  ++_searchCount;
  int count = 0;
  dtStatus st = d.query->findPath(startRef, endRef, startPos, endPos, &d.filter, d.corridor.data(), &count,
                                  kMaxPathPolys);
  constexpr dtStatus kIncomplete = DT_PARTIAL_RESULT | DT_OUT_OF_NODES | DT_BUFFER_TOO_SMALL;
  if (dtStatusFailed(st) || (st & kIncomplete) || count <= 0 || d.corridor[static_cast<size_t>(count) - 1] != endRef)
    return false;

  int corners = 0;
  const int maxCorners = static_cast<int>(d.straight.size() / 3);
  st = d.query->findStraightPath(startPos, endPos, d.corridor.data(), count, d.straight.data(), nullptr, nullptr,
                                 &corners, maxCorners);
  if (dtStatusFailed(st) || (st & DT_BUFFER_TOO_SMALL) || corners <= 0) return false;
  path.corners.resize(static_cast<size_t>(corners));
  for (int i = 0; i < corners; ++i)
    path.corners[static_cast<size_t>(i)] = glm::vec3(d.straight[3 * i], d.straight[3 * i + 1], d.straight[3 * i + 2]);
  return true;
}

bool NavMeshSystem::IsReachable(const glm::vec3& start, const glm::vec3& end) {
  if (!_mesh) return false;
  if (polygonCount() > kMaxPathPolys) {
    NavPath path;
    return CalculatePath(start, end, path);
  }
  LibraryTime::Scope timing(LibraryTime::detourNs);
  dtPolyRef startRef = 0, endRef = 0;
  float startPos[3], endPos[3];
  if (!_dt->Snap(start, _boundsMin, _boundsMax, startRef, startPos) ||
      !_dt->Snap(end, _boundsMin, _boundsMax, endRef, endPos))
    return false;
  const int startIsland = _island[_mesh->decodePolyIdPoly(startRef)];
  return startIsland >= 0 && startIsland == _island[_mesh->decodePolyIdPoly(endRef)];
}

bool NavMeshSystem::SamplePosition(const glm::vec3& point, glm::vec3& onMesh) const {
  LibraryTime::Scope timing(LibraryTime::detourNs);
  if (!_mesh) return false;
  dtPolyRef ref = 0;
  float p[3];
  if (!_dt->Snap(point, _boundsMin, _boundsMax, ref, p)) return false;
  onMesh = glm::vec3(p[0], p[1], p[2]);
  return true;
}

bool NavMeshSystem::NearestPoint(const glm::vec3& point, glm::vec3& onMesh) const {
  if (!_mesh || !std::isfinite(point.x + point.y + point.z)) return false;
  // From inside the bounds a box the size of the bounds reaches every polygon.
  const glm::vec3 c = glm::clamp(point, _boundsMin, _boundsMax);
  const glm::vec3 half = _boundsMax - _boundsMin;
  const float centre[3] = {c.x, c.y, c.z}, extents[3] = {half.x, half.y, half.z};
  dtPolyRef ref = 0;
  float p[3];
  if (dtStatusFailed(_dt->query->findNearestPoly(centre, extents, &_dt->filter, &ref, p)) || ref == 0) return false;
  onMesh = glm::vec3(p[0], p[1], p[2]);
  return true;
}

int NavMeshSystem::IslandAt(const glm::vec3& point) const {
  LibraryTime::Scope timing(LibraryTime::detourNs);
  if (!_mesh) return -1;
  dtPolyRef ref = 0;
  float p[3];
  if (!_dt->Snap(point, _boundsMin, _boundsMax, ref, p)) return -1;
  return _island[_mesh->decodePolyIdPoly(ref)];
}

void NavMeshSystem::DebugTriangles(std::vector<glm::vec3>& out) const {
  out.clear();
  if (!_mesh) return;
  const dtMeshTile* tile = std::as_const(*_mesh).getTile(0);
  for (int i = 0; i < tile->header->polyCount; ++i) {
    const dtPoly& poly = tile->polys[i];
    const dtPolyDetail& pd = tile->detailMeshes[i];
    for (int j = 0; j < pd.triCount; ++j) {
      const unsigned char* t = &tile->detailTris[(pd.triBase + static_cast<unsigned int>(j)) * 4];
      for (int k = 0; k < 3; ++k) {
        const float* v = t[k] < poly.vertCount ? &tile->verts[poly.verts[t[k]] * 3]
                                               : &tile->detailVerts[(pd.vertBase + t[k] - poly.vertCount) * 3];
        out.emplace_back(v[0], v[1], v[2]);
      }
    }
  }
}

}  // namespace fb

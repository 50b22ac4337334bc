#include "engine/nav/NavMeshSystem.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>

#include "engine/log/Log.h"
#include "engine/nav/NavGeometry.h"
#include "engine/nav/NavMeshBake.h"
#include "engine/nav/NavMeshObstacle.h"
#include "engine/nav/internal/NavMeshBackend.h"
#include "engine/serial/FileText.h"
#include "engine/serial/SettingsBlock.h"
#include "engine/time/LibraryTime.h"

namespace fb {

// ---------------------------------------------------------------------------------------------
// Settings

namespace {

const SettingsTable<NavMeshSettings>& SettingsFields() {
  static const SettingsTable<NavMeshSettings> table = [] {
    SettingsTable<NavMeshSettings> t;
    t.Field("cellSize", &NavMeshSettings::cellSize)
        .Range(0.01f, 10.0f)
        .Tooltip("Voxel size across, units");
    t.Field("cellHeight", &NavMeshSettings::cellHeight)
        .Range(0.01f, 10.0f)
        .Tooltip("Voxel height, units");
    t.Field("agentRadius", &NavMeshSettings::agentRadius)
        .Range(0.0f, 50.0f)
        .Tooltip("Clearance kept from walls");
    t.Field("agentHeight", &NavMeshSettings::agentHeight).Range(0.0f, 100.0f).ExclusiveMin();
    t.Field("agentClimb", &NavMeshSettings::agentClimb)
        .Range(0.0f, 50.0f)
        .Tooltip("Highest step walked up");
    t.Field("maxSlope", &NavMeshSettings::maxSlope)
        .Range(0.0f, 89.0f)
        .Tooltip("Steepest walkable slope, degrees");
    t.Field("tolerance", &NavMeshSettings::tolerance)
        .Range(0.0f, 100.0f)
        .ExclusiveMin()
        .Tooltip("How far across a query point may lie from the mesh");
    t.Field("verticalTolerance", &NavMeshSettings::verticalTolerance)
        .Range(0.0f, 100.0f)
        .ExclusiveMin()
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
// The mesh, over the build's backend

namespace {

// A mesh kept for reuse: the bytes it was built from, and what Build derived besides the
// backend's objects.
struct KeptMesh {
  std::string key;
  std::shared_ptr<NavMeshBackend> backend;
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

#ifndef FUSEBOX_BAKED_DIR
#define FUSEBOX_BAKED_DIR ""
#endif

std::string& BakedDir() {
  static std::string d = FUSEBOX_BAKED_DIR;
  return d;
}

// Baked files are looked up by scene name only for plain names.
bool PlainName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (unsigned char c : name)
    if (!std::isalnum(c) && c != '_' && c != '-') return false;
  return true;
}

// Far above any mesh the build allows into one tile.
constexpr size_t kMaxBakedBytes = 256u << 20;

}  // namespace

void NavMeshSystem::KeepBuiltMeshes(int count) {
  KeptMeshes& k = Kept();
  k.capacity = std::max(0, count);
  while (static_cast<int>(k.meshes.size()) > k.capacity) k.meshes.erase(k.meshes.begin());
}

NavMeshSystem::NavMeshSystem() = default;
NavMeshSystem::~NavMeshSystem() = default;

void NavMeshSystem::Reset() {
  ForgetSnaps();
  _doors.clear();
  _closedDoors = 0;
  _polyFlags.clear();
  _backend.reset();
  _island.clear();
  _islandCount = 0;
  _source = MeshSource::kNone;
}

void NavMeshSystem::OnObjectsCreated(Scene& scene) { BuildMesh(scene, true); }

void NavMeshSystem::SetBakedDirectory(std::string dir) { BakedDir() = std::move(dir); }
bool NavMeshSystem::BackendReady() { return NavMeshBackend::Ready(); }
const std::string& NavMeshSystem::bakedDirectory() { return BakedDir(); }

bool NavMeshSystem::Prepare(const Scene& scene, NavGeometry& g, NavBuildConfig& cfg) const {
  g = GatherNavGeometry(scene);
  if (!g.haveGround) return false;
  g.SetGroundAreas(NavMeshBackend::MarkWalkable(g, _settings.maxSlope));
  if (!g.haveWalkable) {
    Log::Warning("NavMesh: no ground face is flat enough to walk on; no navigation mesh");
    return false;
  }
  cfg = MakeNavBuildConfig(_settings, g);
  NavMeshBackend::GridSize(cfg);
  std::string error;
  if (!NavGridFits(cfg, error)) {
    Log::Error(error);
    return false;
  }
  return true;
}

std::shared_ptr<NavMeshBackend> NavMeshSystem::TakeBaked(const Scene& scene,
                                                         const std::string& key) const {
  if (BakedDir().empty() || !PlainName(scene.name())) return nullptr;
  const std::string path = BakedDir() + "/" + scene.name() + kNavBakeExtension;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return nullptr;
  std::string file, reason, data;
  NavBakeRead read = NavBakeRead::kDamaged;
  if (ReadTextFile(path, kMaxBakedBytes, file, reason)) read = ReadNavBake(file, key, data, reason);
  if (read == NavBakeRead::kTaken) {
    std::shared_ptr<NavMeshBackend> backend = NavMeshBackend::FromMeshData(data, reason);
    if (backend) return backend;
    read = NavBakeRead::kDamaged;
  }
  Log::Warning("NavMesh: the baked mesh " + path + " is " +
               (read == NavBakeRead::kStale ? "out of date" : "damaged") + " (" + reason +
               "); building the mesh");
  return nullptr;
}

bool NavMeshSystem::Bake(const Scene& scene, std::string& file, std::string& error) const {
  NavGeometry g;
  NavBuildConfig cfg;
  if (!Prepare(scene, g, cfg)) {
    error = "the scene makes no navigation mesh (no walkable ground, or the grid is too large)";
    return false;
  }
  NavMeshBackend::BuildResult result = NavMeshBackend::BuildResult::kFailed;
  std::string failedStep;
  std::unique_ptr<NavMeshBackend> backend =
      NavMeshBackend::Build(g, cfg, _settings, result, failedStep);
  if (!backend || result != NavMeshBackend::BuildResult::kBuilt) {
    error = result == NavMeshBackend::BuildResult::kNoArea
                ? "the ground has no walkable area left for the agent"
                : "Recast failed to " + failedStep;
    return false;
  }
  file = WriteNavBake(NavBuildKey(_settings, cfg, g), backend->MeshData());
  return true;
}

bool NavMeshSystem::BuildMesh(const Scene& scene, bool atLoad) {
  Reset();
  const NavMeshSettings& s = _settings;
  NavGeometry g;
  NavBuildConfig cfg;
  if (!Prepare(scene, g, cfg)) return false;
  // What every build ends with, new or kept: the doors and the islands as this scene has them.
  auto finish = [&] {
    _polyFlags = _backend->PolyFlags();
    const int doors = static_cast<int>(g.doorOwners.size());
    _doors.assign(g.doorOwners.begin(), g.doorOwners.end());
    for (int i = 0; i < doors; ++i) {
      g.doorOwners[static_cast<size_t>(i)]->_slot = i;
      if (g.doorOwners[static_cast<size_t>(i)]->isActiveAndEnabled())
        _closedDoors |= NavDoorFlag(i);
    }
    _backend->SetExcludeFlags(_closedDoors);
    LabelIslands();
    return true;
  };
  std::string key;
  if (Kept().capacity > 0 || (atLoad && !BakedDir().empty())) key = NavBuildKey(s, cfg, g);
  if (Kept().capacity > 0) {
    for (const KeptMesh& k : Kept().meshes)
      // A mesh another live scene queries stays that scene's: its filter carries that scene's
      // doors.
      if (k.key == key && k.backend.use_count() == 1) {
        _backend = k.backend;
        _boundsMin = k.boundsMin;
        _boundsMax = k.boundsMax;
        _source = MeshSource::kKept;
        return finish();
      }
  }
  std::shared_ptr<NavMeshBackend> backend;
  if (atLoad) backend = TakeBaked(scene, key);
  _source = MeshSource::kBaked;
  if (!backend) {
    NavMeshBackend::BuildResult result = NavMeshBackend::BuildResult::kFailed;
    std::string failedStep;
    backend = NavMeshBackend::Build(g, cfg, s, result, failedStep);
    if (result == NavMeshBackend::BuildResult::kNoArea) {
      Log::Warning(
          "NavMesh: the ground has no walkable area left for the agent; no navigation mesh");
      return false;
    }
    if (!backend || result != NavMeshBackend::BuildResult::kBuilt) {
      Log::Error("NavMesh: Recast failed to " + failedStep + "; no navigation mesh");
      return false;
    }
    _source = MeshSource::kBuilt;
  }
  const glm::vec3 tol(s.tolerance, s.verticalTolerance, s.tolerance);
  _boundsMin = backend->boundsMin() - tol;
  _boundsMax = backend->boundsMax() + tol;
  _backend = std::move(backend);
  if (!key.empty() && Kept().capacity > 0) {
    KeptMeshes& kept = Kept();
    if (static_cast<int>(kept.meshes.size()) >= kept.capacity)
      kept.meshes.erase(kept.meshes.begin());
    kept.meshes.push_back({std::move(key), _backend, _boundsMin, _boundsMax});
  }
  return finish();
}

int NavMeshSystem::polygonCount() const { return _backend ? _backend->polygonCount() : 0; }
void NavMeshSystem::LabelIslands() {
  const int n = polygonCount();
  std::vector<int> offsets, targets;
  _backend->Links(offsets, targets);
  _island.assign(static_cast<size_t>(n), -1);
  _islandCount = 0;
  std::vector<int> stack;
  // Polygons behind a closed door belong to no island (and the filter refuses them).
  auto closed = [&](int i) { return (_polyFlags[static_cast<size_t>(i)] & _closedDoors) != 0; };
  for (int seed = 0; seed < n; ++seed) {
    if (_island[static_cast<size_t>(seed)] >= 0 || closed(seed)) continue;
    const int id = _islandCount++;
    _island[static_cast<size_t>(seed)] = id;
    stack.assign(1, seed);
    while (!stack.empty()) {
      const auto poly = static_cast<size_t>(stack.back());
      stack.pop_back();
      for (int k = offsets[poly]; k < offsets[poly + 1]; ++k) {
        const int next = targets[static_cast<size_t>(k)];
        if (next < 0 || next >= n || _island[static_cast<size_t>(next)] >= 0 || closed(next))
          continue;
        _island[static_cast<size_t>(next)] = id;
        stack.push_back(next);
      }
    }
  }
}

void NavMeshSystem::SetObstacleClosed(const NavMeshObstacle& obstacle, bool closed) {
  const int slot = obstacle._slot;
  if (!_backend || slot < 0 || static_cast<size_t>(slot) >= _doors.size() ||
      _doors[static_cast<size_t>(slot)] != &obstacle)
    return;
  const unsigned short mask = closed
                                  ? static_cast<unsigned short>(_closedDoors | NavDoorFlag(slot))
                                  : static_cast<unsigned short>(_closedDoors & ~NavDoorFlag(slot));
  if (mask == _closedDoors) return;
  _closedDoors = mask;
  _backend->SetExcludeFlags(_closedDoors);
  LabelIslands();
}

bool NavMeshSystem::ObstacleClosed(const NavMeshObstacle& obstacle) const {
  const int slot = obstacle._slot;
  return _backend && slot >= 0 && static_cast<size_t>(slot) < _doors.size() &&
         _doors[static_cast<size_t>(slot)] == &obstacle && (_closedDoors & NavDoorFlag(slot)) != 0;
}

bool NavMeshSystem::Snap(const glm::vec3& p, NavPolyRef& ref, glm::vec3& onMesh) const {
  // Also refuses NaN (every comparison fails) and anything Detour would turn into tile
  // coordinates that overflow.
  const glm::vec3 &lo = _boundsMin, &hi = _boundsMax;
  if (!(p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z))
    return false;
  // The same bits, not only an equal value: -0 and 0 are told apart.
  uint32_t bits[3];
  std::memcpy(bits, &p, sizeof bits);
  const size_t slot =
      ((bits[0] * 73856093u) ^ (bits[1] * 19349663u) ^ (bits[2] * 83492791u) ^ _closedDoors) %
      kSnapMemo;
  SnapMemo& memo = _snaps[slot];
  if (memo.used && memo.closedDoors == _closedDoors &&
      std::memcmp(&memo.point, &p, sizeof bits) == 0) {
    if (!memo.found) return false;
    ref = memo.ref;
    onMesh = memo.onMesh;
    return true;
  }
  const glm::vec3 extents(_settings.tolerance, _settings.verticalTolerance, _settings.tolerance);
  ref = 0;
  bool found = _backend->NearestPoly(p, extents, ref, onMesh) && ref != 0;
  // The box only selects candidate polygons; their nearest point may still lie outside it.
  constexpr float kSlack = 1e-4f;
  found = found && std::abs(onMesh.x - p.x) <= extents.x + kSlack &&
          std::abs(onMesh.y - p.y) <= extents.y + kSlack &&
          std::abs(onMesh.z - p.z) <= extents.z + kSlack;
  // What a refused snap leaves in ref and onMesh is not the caller's to read.
  memo = {true, found, _closedDoors, p, found ? ref : 0, found ? onMesh : glm::vec3(0.0f)};
  return found;
}

bool NavMeshSystem::CalculatePath(const glm::vec3& start, const glm::vec3& end, NavPath& path) {
  LibraryTime::Scope timing(LibraryTime::detourNs);
  path.corners.clear();
  if (!_backend) return false;
  NavPolyRef startRef = 0, endRef = 0;
  glm::vec3 startPos, endPos;
  if (!Snap(start, startRef, startPos) || !Snap(end, endRef, endPos)) return false;
  // An unreachable end is known without a search.
  const int startIsland = _island[static_cast<size_t>(_backend->PolyIndex(startRef))];
  if (startIsland < 0 || startIsland != _island[static_cast<size_t>(_backend->PolyIndex(endRef))])
    return false;
  for (const PathMemo& m : _paths)
    if (m.used && m.closedDoors == _closedDoors &&
        std::memcmp(&m.start, &start, sizeof(glm::vec3)) == 0 &&
        std::memcmp(&m.end, &end, sizeof(glm::vec3)) == 0) {
      path.corners = m.corners;  // what the search left, found or not
      return m.found;
    }
  ++_searchCount;
  const bool found = _backend->Path(startRef, endRef, startPos, endPos, path.corners);
  PathMemo& m = _paths[_nextPath];
  _nextPath = (_nextPath + 1) % kPathMemo;
  m.used = true;
  m.found = found;
  m.closedDoors = _closedDoors;
  m.start = start;
  m.end = end;
  m.corners = path.corners;
  return found;
}

bool NavMeshSystem::IsReachable(const glm::vec3& start, const glm::vec3& end) {
  if (!_backend) return false;
  ++_reachCount;
  if (polygonCount() > kMaxPathPolys) {
    NavPath path;
    return CalculatePath(start, end, path);
  }
  LibraryTime::Scope timing(LibraryTime::detourNs);
  NavPolyRef startRef = 0, endRef = 0;
  glm::vec3 startPos, endPos;
  if (!Snap(start, startRef, startPos) || !Snap(end, endRef, endPos)) return false;
  const int startIsland = _island[static_cast<size_t>(_backend->PolyIndex(startRef))];
  return startIsland >= 0 &&
         startIsland == _island[static_cast<size_t>(_backend->PolyIndex(endRef))];
}

bool NavMeshSystem::SamplePosition(const glm::vec3& point, glm::vec3& onMesh) const {
  LibraryTime::Scope timing(LibraryTime::detourNs);
  if (!_backend) return false;
  NavPolyRef ref = 0;
  glm::vec3 p;
  if (!Snap(point, ref, p)) return false;
  onMesh = p;
  return true;
}

bool NavMeshSystem::NearestPoint(const glm::vec3& point, glm::vec3& onMesh) const {
  if (!_backend || !std::isfinite(point.x + point.y + point.z)) return false;
  // From inside the bounds a box the size of the bounds reaches every polygon.
  const glm::vec3 c = glm::clamp(point, _boundsMin, _boundsMax);
  NavPolyRef ref = 0;
  return _backend->NearestPoly(c, _boundsMax - _boundsMin, ref, onMesh);
}

int NavMeshSystem::IslandAt(const glm::vec3& point) const {
  LibraryTime::Scope timing(LibraryTime::detourNs);
  if (!_backend) return -1;
  NavPolyRef ref = 0;
  glm::vec3 p;
  if (!Snap(point, ref, p)) return -1;
  return _island[static_cast<size_t>(_backend->PolyIndex(ref))];
}

void NavMeshSystem::DebugTriangles(std::vector<glm::vec3>& out) const {
  out.clear();
  if (_backend) _backend->DebugTriangles(out);
}

}  // namespace fb

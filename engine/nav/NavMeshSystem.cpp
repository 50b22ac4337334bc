#include "engine/nav/NavMeshSystem.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "engine/log/Log.h"
#include "engine/nav/NavGeometry.h"

namespace fb {

// ---------------------------------------------------------------------------------------------
// Settings

namespace {

struct SettingSpec {
  const char* key;
  float NavMeshSettings::*field;
  float min, max;
  bool minExclusive;
};

const SettingSpec kSettingSpecs[] = {
    {"cellSize", &NavMeshSettings::cellSize, 0.01f, 10.0f, false},
    {"cellHeight", &NavMeshSettings::cellHeight, 0.01f, 10.0f, false},
    {"agentRadius", &NavMeshSettings::agentRadius, 0.0f, 50.0f, false},
    {"agentHeight", &NavMeshSettings::agentHeight, 0.0f, 100.0f, true},
    {"agentClimb", &NavMeshSettings::agentClimb, 0.0f, 50.0f, false},
    {"maxSlope", &NavMeshSettings::maxSlope, 0.0f, 89.0f, false},
    {"tolerance", &NavMeshSettings::tolerance, 0.0f, 100.0f, true},
    {"verticalTolerance", &NavMeshSettings::verticalTolerance, 0.0f, 100.0f, true},
};

std::string Shortest(float v) {
  char buf[32];
  for (int p = 1; p <= 9; ++p) {
    std::snprintf(buf, sizeof buf, "%.*g", p, static_cast<double>(v));
    if (std::strtof(buf, nullptr) == v) break;
  }
  return buf;
}

}  // namespace

bool NavMeshSystem::Configure(const std::string& text, std::string& error) {
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) {
    error = "must be an object";
    return false;
  }
  NavMeshSettings s;
  for (auto& [key, value] : j.items()) {
    const SettingSpec* spec = nullptr;
    for (const SettingSpec& c : kSettingSpecs)
      if (key == c.key) spec = &c;
    if (!spec) {
      error = "unknown setting \"" + key + "\"";
      return false;
    }
    if (!value.is_number()) {
      error = key + ": must be a number";
      return false;
    }
    double v = value.get<double>();
    bool low = spec->minExclusive ? !(v > spec->min) : !(v >= spec->min);
    if (!std::isfinite(v) || low || !(v <= spec->max)) {
      error = key + ": " + (std::isfinite(v) ? Shortest(static_cast<float>(v)) : std::string("not finite")) +
              " is out of range (" + (spec->minExclusive ? "above " : "from ") + Shortest(spec->min) +
              " to " + Shortest(spec->max) + ")";
      return false;
    }
    s.*(spec->field) = static_cast<float>(v);
  }
  _settings = s;
  return true;
}

// ---------------------------------------------------------------------------------------------
// The mesh, over the build's backend

NavMeshSystem::NavMeshSystem() = default;
NavMeshSystem::~NavMeshSystem() = default;

void NavMeshSystem::Reset() {
  _backend.reset();
  _island.clear();
  _islandCount = 0;
}

void NavMeshSystem::OnObjectsCreated(Scene& scene) { Build(scene); }

bool NavMeshSystem::Build(const Scene& scene) {
  Reset();
  const NavMeshSettings& s = _settings;
  NavGeometry g = GatherNavGeometry(scene);
  if (!g.haveGround) return false;
  g.SetGroundAreas(NavMeshBackend::MarkWalkable(g, s.maxSlope));
  if (!g.haveWalkable) {
    Log::Warning("NavMesh: no ground face is flat enough to walk on; no navigation mesh");
    return false;
  }
  NavBuildConfig cfg = MakeNavBuildConfig(s, g);
  NavMeshBackend::GridSize(cfg);
  std::string error;
  if (!NavGridFits(cfg, error)) {
    Log::Error(error);
    return false;
  }
  NavMeshBackend::BuildResult result = NavMeshBackend::BuildResult::kFailed;
  std::string failedStep;
  std::unique_ptr<NavMeshBackend> backend = NavMeshBackend::Build(g, cfg, s, result, failedStep);
  if (result == NavMeshBackend::BuildResult::kNoArea) {
    Log::Warning("NavMesh: the ground has no walkable area left for the agent; no navigation mesh");
    return false;
  }
  if (!backend || result != NavMeshBackend::BuildResult::kBuilt) {
    Log::Error("NavMesh: Recast failed to " + failedStep + "; no navigation mesh");
    return false;
  }
  const glm::vec3 tol(s.tolerance, s.verticalTolerance, s.tolerance);
  _boundsMin = backend->boundsMin() - tol;
  _boundsMax = backend->boundsMax() + tol;
  _backend = std::move(backend);
  LabelIslands();
  return true;
}

int NavMeshSystem::polygonCount() const { return _backend ? _backend->polygonCount() : 0; }
const dtNavMesh* NavMeshSystem::detourMesh() const { return _backend ? _backend->detourMesh() : nullptr; }
int NavMeshSystem::searchNodeLimit() const { return _backend ? _backend->maxNodes() : 0; }

void NavMeshSystem::LabelIslands() {
  const int n = polygonCount();
  std::vector<int> offsets, targets;
  _backend->Links(offsets, targets);
  _island.assign(static_cast<size_t>(n), -1);
  _islandCount = 0;
  std::vector<int> stack;
  for (int seed = 0; seed < n; ++seed) {
    if (_island[static_cast<size_t>(seed)] >= 0) continue;
    const int id = _islandCount++;
    _island[static_cast<size_t>(seed)] = id;
    stack.assign(1, seed);
    while (!stack.empty()) {
      const auto poly = static_cast<size_t>(stack.back());
      stack.pop_back();
      for (int k = offsets[poly]; k < offsets[poly + 1]; ++k) {
        const int next = targets[static_cast<size_t>(k)];
        if (next < 0 || next >= n || _island[static_cast<size_t>(next)] >= 0) continue;
        _island[static_cast<size_t>(next)] = id;
        stack.push_back(next);
      }
    }
  }
}

bool NavMeshSystem::Snap(const glm::vec3& p, NavPolyRef& ref, glm::vec3& onMesh) const {
  // Also refuses NaN (every comparison fails) and anything Detour would turn into tile
  // coordinates that overflow.
  const glm::vec3 &lo = _boundsMin, &hi = _boundsMax;
  if (!(p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z)) return false;
  const glm::vec3 extents(_settings.tolerance, _settings.verticalTolerance, _settings.tolerance);
  ref = 0;
  if (!_backend->NearestPoly(p, extents, ref, onMesh) || ref == 0) return false;
  // The box only selects candidate polygons; their nearest point may still lie outside it.
  constexpr float kSlack = 1e-4f;
  return std::abs(onMesh.x - p.x) <= extents.x + kSlack && std::abs(onMesh.y - p.y) <= extents.y + kSlack &&
         std::abs(onMesh.z - p.z) <= extents.z + kSlack;
}

bool NavMeshSystem::CalculatePath(const glm::vec3& start, const glm::vec3& end, NavPath& path) {
  path.corners.clear();
  if (!_backend) return false;
  NavPolyRef startRef = 0, endRef = 0;
  glm::vec3 startPos, endPos;
  if (!Snap(start, startRef, startPos) || !Snap(end, endRef, endPos)) return false;
  // An unreachable end is known without a search.
  if (_island[static_cast<size_t>(_backend->PolyIndex(startRef))] !=
      _island[static_cast<size_t>(_backend->PolyIndex(endRef))])
    return false;
  ++_searchCount;
  return _backend->Path(startRef, endRef, startPos, endPos, path.corners);
}

bool NavMeshSystem::SamplePosition(const glm::vec3& point, glm::vec3& onMesh) const {
  if (!_backend) return false;
  NavPolyRef ref = 0;
  glm::vec3 p;
  if (!Snap(point, ref, p)) return false;
  onMesh = p;
  return true;
}

int NavMeshSystem::IslandAt(const glm::vec3& point) const {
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

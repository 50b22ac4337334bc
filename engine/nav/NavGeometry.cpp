#include "engine/nav/NavGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/nav/NavMeshIgnore.h"
#include "engine/nav/NavMeshObstacle.h"
#include "engine/nav/NavMeshSurface.h"
#include "engine/nav/NavMeshSystem.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"

namespace fb {

static_assert(kNavFirstDoorArea + NavMeshSystem::kMaxObstacles < kNavWalkableArea);
static_assert(NavMeshSystem::kMaxObstacles < 16,
              "a door's filter bit must fit 16 bits beside the walkable one");

namespace {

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
  std::sort(p.begin(), p.end(), [](const glm::vec2& a, const glm::vec2& b) {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
  });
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

// What a collider is to the mesh.
enum class Part { Ground, Obstacle, Door };

// Adds a convex solid given by its world points and faces (triangles, any winding). A door is
// only marked on the mesh, never rasterized: its faces would take the ground under it away.
void AddSolid(NavGeometry& g, const std::vector<glm::vec3>& pts,
              const std::vector<std::array<int, 3>>& faces, Part part, int door) {
  const bool ground = part == Part::Ground;
  glm::vec3 centroid(0.0f), lo(pts[0]), hi(pts[0]);
  for (auto& p : pts) {
    centroid += p;
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  centroid /= static_cast<float>(pts.size());
  // Degenerate (zero-sized or zero-scaled) shapes add nothing.
  if (!(hi.x - lo.x > 1e-6f) || !(hi.z - lo.z > 1e-6f) ||
      !std::isfinite(hi.x + hi.y + hi.z + lo.x + lo.y + lo.z))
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
    g.areas.push_back(kNavNullArea);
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

void AddBox(NavGeometry& g, const glm::mat4& m, const glm::vec3& center, const glm::vec3& size,
            Part part, int door) {
  std::vector<glm::vec3> pts;
  glm::vec3 h = glm::abs(size) * 0.5f;
  for (int i = 0; i < 8; ++i) {
    glm::vec3 c =
        center + glm::vec3((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z);
    pts.emplace_back(m * glm::vec4(c, 1.0f));
  }
  AddSolid(g, pts, BoxFaces(), part, door);
}

// An upright prism round a circle of `radius` (circumscribed), from y0 to y1 in local units.
void AddPrism(NavGeometry& g, const glm::mat4& m, const glm::vec3& center, float radius, float y0,
              float y1, Part part, int door) {
  constexpr int kSides = 12;
  const float r = std::abs(radius) / std::cos(glm::pi<float>() / kSides);
  std::vector<glm::vec3> pts;
  for (int i = 0; i < kSides; ++i) {
    float a = 2.0f * glm::pi<float>() * static_cast<float>(i) / kSides;
    for (float y : {y0, y1})
      pts.emplace_back(m *
                       glm::vec4(center + glm::vec3(r * std::cos(a), y, r * std::sin(a)), 1.0f));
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

}  // namespace

NavGeometry GatherNavGeometry(const Scene& scene) {
  NavGeometry g;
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
                     " obstacles that open; " +
                     ToText(static_cast<const Object*>(owner->gameObject())) + " blocks for good");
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
  return g;
}

std::vector<float> WidenedHull(const std::vector<float>& hull, float r) {
  std::vector<glm::vec3> pts;
  for (size_t i = 0; i + 2 < hull.size(); i += 3)
    for (float dx : {-r, r})
      for (float dz : {-r, r}) pts.emplace_back(hull[i] + dx, 0.0f, hull[i + 2] + dz);
  return HullXZ(pts);
}

unsigned short NavPolyFlags(int area, int doors) {
  if (area == kNavWalkableArea) return kNavWalkFlag;
  if (area >= kNavFirstDoorArea && area < kNavFirstDoorArea + doors)
    return static_cast<unsigned short>(kNavWalkFlag | NavDoorFlag(area - kNavFirstDoorArea));
  return 0;
}

std::vector<int> NavGeometry::GroundTriangles() const {
  std::vector<int> out;
  out.reserve(3 * groundTris.size());
  for (int t : groundTris) out.insert(out.end(), tris.begin() + 3 * t, tris.begin() + 3 * t + 3);
  return out;
}

void NavGeometry::SetGroundAreas(const std::vector<unsigned char>& groundAreas) {
  haveWalkable = false;
  for (size_t i = 0; i < groundTris.size() && i < groundAreas.size(); ++i) {
    areas[static_cast<size_t>(groundTris[i])] = groundAreas[i];
    if (groundAreas[i] == kNavNullArea) continue;
    for (int k = 0; k < 3; ++k) {
      const float* v =
          &verts[3 * static_cast<size_t>(
                         tris[3 * static_cast<size_t>(groundTris[i]) + static_cast<size_t>(k)])];
      const glm::vec3 p(v[0], v[1], v[2]);
      walkMin = haveWalkable ? glm::min(walkMin, p) : p;
      walkMax = haveWalkable ? glm::max(walkMax, p) : p;
      haveWalkable = true;
    }
  }
}

NavBuildConfig MakeNavBuildConfig(const NavMeshSettings& s, const NavGeometry& g) {
  NavBuildConfig cfg;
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
  cfg.maxVertsPerPoly = kNavVertsPerPoly;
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
  return cfg;
}

bool NavGridFits(const NavBuildConfig& cfg, std::string& error) {
  const double ycells = (cfg.bmax[1] - cfg.bmin[1]) / cfg.ch;
  if (cfg.width < 1 || cfg.height < 1 ||
      static_cast<int64_t>(cfg.width) * cfg.height > NavMeshSystem::kMaxGridCells ||
      ycells > NavMeshSystem::kMaxSpanCells) {
    error = "NavMesh: the ground spans " + std::to_string(cfg.width) + " x " +
            std::to_string(cfg.height) + " x " + std::to_string(static_cast<int64_t>(ycells)) +
            " cells, beyond what the build allows; no navigation mesh";
    return false;
  }
  return true;
}

}  // namespace fb

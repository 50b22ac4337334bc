// The browser's navigation backend, wasm side: every call goes to the @recast-navigation
// package through the functions of engine/nav/web/RecastModule.js (Module.fuseboxNav).
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/nav/NavMeshSystem.h"
#include "engine/nav/internal/NavMeshBackend.h"

// clang-format off
EM_JS(void, fb_nav_mark_walkable, (float maxSlope, const float* verts, int nverts, const int* tris, int ntris,
                                   unsigned char* areas), {
  Module['fuseboxNav'].markWalkable(maxSlope, verts, nverts, tris, ntris, areas);
});
EM_JS(void, fb_nav_grid_size, (const float* bmin, const float* bmax, float cs, int* out), {
  Module['fuseboxNav'].gridSize(bmin, bmax, cs, out);
});
EM_JS(int, fb_nav_build, (const float* cfg, const float* verts, int nverts, const int* tris, const unsigned char* areas,
                          int ntris, const float* hulls, const int* hullSizes, const float* hmin, const float* hmax,
                          const unsigned char* volumeAreas, int nvolumes, int doors), {
  return Module['fuseboxNav'].build(cfg, verts, nverts, tris, areas, ntris, hulls, hullSizes, hmin, hmax, volumeAreas,
                                    nvolumes, doors);
});
EM_JS(int, fb_nav_ready, (), { return Module['fuseboxNav'].M ? 1 : 0; });
EM_JS(void, fb_nav_poly_flags, (int mesh, unsigned short* out), { Module['fuseboxNav'].polyFlags(mesh, out); });
EM_JS(void, fb_nav_set_exclude_flags, (int mesh, int flags), { Module['fuseboxNav'].setExcludeFlags(mesh, flags); });
EM_JS(void, fb_nav_free, (int mesh), { Module['fuseboxNav'].free(mesh); });
EM_JS(void, fb_nav_info, (int mesh, float* out), { Module['fuseboxNav'].info(mesh, out); });
EM_JS(int, fb_nav_links, (int mesh, int* offsets, int* targets), {
  return Module['fuseboxNav'].links(mesh, offsets, targets);
});
EM_JS(int, fb_nav_nearest, (int mesh, float x, float y, float z, float ex, float ey, float ez, float* out), {
  return Module['fuseboxNav'].nearest(mesh, x, y, z, ex, ey, ez, out);
});
EM_JS(int, fb_nav_poly_index, (int mesh, unsigned int ref), { return Module['fuseboxNav'].polyIndex(mesh, ref); });
EM_JS(int, fb_nav_path, (int mesh, unsigned int startRef, unsigned int endRef, float sx, float sy, float sz, float ex,
                         float ey, float ez, int maxPolys, float* out, int maxCorners), {
  return Module['fuseboxNav'].path(mesh, startRef, endRef, sx, sy, sz, ex, ey, ez, maxPolys, out, maxCorners);
});
EM_JS(int, fb_nav_export_mesh, (int mesh, unsigned char* out), { return Module['fuseboxNav'].exportMesh(mesh, out); });
EM_JS(int, fb_nav_import_mesh, (const unsigned char* data, int size), {
  return Module['fuseboxNav'].importMesh(data, size);
});
EM_JS(int, fb_nav_debug_triangles, (int mesh, float* out), { return Module['fuseboxNav'].debugTriangles(mesh, out); });
// clang-format on

namespace fb {

namespace {

// What the steps the script numbers failed to do, in its order.
constexpr std::array<const char*, 13> kSteps = {"create the heightfield",
                                                "rasterize the scene",
                                                "compact the heightfield",
                                                "erode",
                                                "build the distance field",
                                                "build regions",
                                                "trace contours",
                                                "build polygons",
                                                "build the detail mesh",
                                                "fit the mesh into one tile",
                                                "pack the mesh",
                                                "load the mesh into Detour",
                                                "set up the query"};

}  // namespace

struct NavMeshBackend::Impl {
  int handle = 0;
  int polys = 0;
  int maxNodes = 0;
  glm::vec3 bmin{0.0f}, bmax{0.0f};
  std::vector<float> straight = std::vector<float>(3 * (NavMeshSystem::kMaxPathPolys + 2));

  ~Impl() {
    if (handle > 0) fb_nav_free(handle);
  }
};

namespace {

// The backend's side of a mesh handle the script made: its bounds and counts.
std::unique_ptr<NavMeshBackend::Impl> Adopt(int handle) {
  auto impl = std::make_unique<NavMeshBackend::Impl>();
  impl->handle = handle;
  float info[8];
  fb_nav_info(handle, info);
  impl->bmin = glm::vec3(info[0], info[1], info[2]);
  impl->bmax = glm::vec3(info[3], info[4], info[5]);
  int counts[2];  // the script writes these two as integers
  std::memcpy(counts, info + 6, sizeof counts);
  impl->polys = counts[0];
  impl->maxNodes = counts[1];
  return impl;
}

}  // namespace

NavMeshBackend::NavMeshBackend(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
NavMeshBackend::~NavMeshBackend() = default;

std::vector<unsigned char> NavMeshBackend::MarkWalkable(const NavGeometry& g, float maxSlope) {
  std::vector<int> tris = g.GroundTriangles();
  std::vector<unsigned char> areas(g.groundTris.size(), kNavNullArea);
  if (!areas.empty())
    fb_nav_mark_walkable(maxSlope, g.verts.data(), static_cast<int>(g.verts.size() / 3),
                         tris.data(), static_cast<int>(areas.size()), areas.data());
  return areas;
}

void NavMeshBackend::GridSize(NavBuildConfig& cfg) {
  int out[2] = {0, 0};
  fb_nav_grid_size(cfg.bmin, cfg.bmax, cfg.cs, out);
  cfg.width = out[0];
  cfg.height = out[1];
}

std::unique_ptr<NavMeshBackend> NavMeshBackend::Build(const NavGeometry& g, const NavBuildConfig& c,
                                                      const NavMeshSettings& s, BuildResult& result,
                                                      std::string& failedStep) {
  result = BuildResult::kFailed;
  // The order RecastModule.js reads them in.
  const float cfg[24] = {c.cs,
                         c.ch,
                         static_cast<float>(c.walkableHeight),
                         static_cast<float>(c.walkableClimb),
                         static_cast<float>(c.walkableRadius),
                         static_cast<float>(c.maxEdgeLen),
                         c.maxSimplificationError,
                         static_cast<float>(c.minRegionArea),
                         static_cast<float>(c.mergeRegionArea),
                         static_cast<float>(c.maxVertsPerPoly),
                         c.detailSampleDist,
                         c.detailSampleMaxError,
                         c.bmin[0],
                         c.bmin[1],
                         c.bmin[2],
                         c.bmax[0],
                         c.bmax[1],
                         c.bmax[2],
                         static_cast<float>(c.width),
                         static_cast<float>(c.height),
                         s.agentHeight,
                         s.agentRadius,
                         s.agentClimb,
                         0.0f};
  // The volumes marked after the build's compaction, as natively: the obstacles carve from their
  // lowest point less the climb; then each door's footprint, widened by the agent's radius,
  // becomes the door's area.
  std::vector<float> hulls, hmin, hmax;
  std::vector<int> hullSizes;
  std::vector<unsigned char> volumeAreas;
  auto add = [&](const std::vector<float>& hull, const NavObstacle& v, unsigned char area) {
    hulls.insert(hulls.end(), hull.begin(), hull.end());
    hullSizes.push_back(static_cast<int>(hull.size() / 3));
    hmin.push_back(v.ymin - s.agentClimb);
    hmax.push_back(v.ymax);
    volumeAreas.push_back(area);
  };
  for (const NavObstacle& v : g.obstacles) add(v.hull, v, kNavNullArea);
  for (const NavObstacle& v : g.doors)
    add(WidenedHull(v.hull, s.agentRadius), v,
        static_cast<unsigned char>(kNavFirstDoorArea + v.door));
  const int handle =
      fb_nav_build(cfg, g.verts.data(), static_cast<int>(g.verts.size() / 3), g.tris.data(),
                   g.areas.data(), static_cast<int>(g.areas.size()), hulls.data(), hullSizes.data(),
                   hmin.data(), hmax.data(), volumeAreas.data(),
                   static_cast<int>(volumeAreas.size()), static_cast<int>(g.doorOwners.size()));
  if (handle == 0) {
    result = BuildResult::kNoArea;
    return nullptr;
  }
  if (handle < 0) {
    const size_t step = static_cast<size_t>(-handle - 1);
    failedStep = step < kSteps.size() ? kSteps[step] : "build the mesh";
    return nullptr;
  }
  result = BuildResult::kBuilt;
  return std::unique_ptr<NavMeshBackend>(new NavMeshBackend(Adopt(handle)));
}

bool NavMeshBackend::Ready() { return fb_nav_ready() != 0; }

const char* NavMeshBackend::BakeFormat() {
  // The package's export of a one-tile mesh, its version (package.json pins it), and the
  // revision of the steps of RecastModule.js's build.
  return "recast-navigation-wasm 0.44.0 export build-1";
}

std::string NavMeshBackend::MeshData() const {
  std::string data(static_cast<size_t>(fb_nav_export_mesh(_impl->handle, nullptr)), '\0');
  if (!data.empty())
    fb_nav_export_mesh(_impl->handle, reinterpret_cast<unsigned char*>(data.data()));
  return data;
}

std::unique_ptr<NavMeshBackend> NavMeshBackend::FromMeshData(const std::string& data,
                                                             std::string& error) {
  const int handle = data.empty() || data.size() > (1u << 30)
                         ? 0
                         : fb_nav_import_mesh(reinterpret_cast<const unsigned char*>(data.data()),
                                              static_cast<int>(data.size()));
  if (handle <= 0) {
    error = "the navigation library cannot read the mesh data";
    return nullptr;
  }
  return std::unique_ptr<NavMeshBackend>(new NavMeshBackend(Adopt(handle)));
}

int NavMeshBackend::polygonCount() const { return _impl->polys; }
int NavMeshBackend::maxNodes() const { return _impl->maxNodes; }
glm::vec3 NavMeshBackend::boundsMin() const { return _impl->bmin; }
glm::vec3 NavMeshBackend::boundsMax() const { return _impl->bmax; }
const dtNavMesh* NavMeshBackend::detourMesh() const { return nullptr; }

std::vector<unsigned short> NavMeshBackend::PolyFlags() const {
  std::vector<unsigned short> flags(static_cast<size_t>(_impl->polys));
  if (!flags.empty()) fb_nav_poly_flags(_impl->handle, flags.data());
  return flags;
}

void NavMeshBackend::SetExcludeFlags(unsigned short flags) {
  fb_nav_set_exclude_flags(_impl->handle, flags);
}

void NavMeshBackend::Links(std::vector<int>& offsets, std::vector<int>& targets) const {
  const int count = fb_nav_links(_impl->handle, nullptr, nullptr);
  offsets.assign(static_cast<size_t>(_impl->polys) + 1, 0);
  targets.assign(static_cast<size_t>(count), 0);
  fb_nav_links(_impl->handle, offsets.data(), targets.empty() ? nullptr : targets.data());
  if (targets.empty()) std::fill(offsets.begin(), offsets.end(), 0);
}

bool NavMeshBackend::NearestPoly(const glm::vec3& center, const glm::vec3& halfExtents,
                                 NavPolyRef& ref, glm::vec3& nearest) const {
  float out[3];
  const auto r =
      static_cast<NavPolyRef>(fb_nav_nearest(_impl->handle, center.x, center.y, center.z,
                                             halfExtents.x, halfExtents.y, halfExtents.z, out));
  if (r == 0) return false;
  ref = r;
  nearest = glm::vec3(out[0], out[1], out[2]);
  return true;
}

int NavMeshBackend::PolyIndex(NavPolyRef ref) const {
  return fb_nav_poly_index(_impl->handle, ref);
}

bool NavMeshBackend::Path(NavPolyRef startRef, NavPolyRef endRef, const glm::vec3& startPos,
                          const glm::vec3& endPos, std::vector<glm::vec3>& corners) {
  corners.clear();
  std::vector<float>& out = _impl->straight;
  const int n = fb_nav_path(_impl->handle, startRef, endRef, startPos.x, startPos.y, startPos.z,
                            endPos.x, endPos.y, endPos.z, NavMeshSystem::kMaxPathPolys, out.data(),
                            static_cast<int>(out.size() / 3));
  if (n <= 0) return false;
  corners.resize(static_cast<size_t>(n));
  for (size_t i = 0; i < corners.size(); ++i)
    corners[i] = glm::vec3(out[3 * i], out[3 * i + 1], out[3 * i + 2]);
  return true;
}

void NavMeshBackend::DebugTriangles(std::vector<glm::vec3>& out) const {
  const int n = fb_nav_debug_triangles(_impl->handle, nullptr);
  std::vector<float> points(3 * static_cast<size_t>(n));
  if (n > 0) fb_nav_debug_triangles(_impl->handle, points.data());
  for (int i = 0; i < n; ++i) out.emplace_back(points[3 * i], points[3 * i + 1], points[3 * i + 2]);
}

}  // namespace fb

// The native navigation backend: Recast and Detour as Debian's librecast-dev ships them.
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/Recast.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "engine/nav/NavMeshSystem.h"
#include "engine/nav/detour/internal/DetourParams.h"
#include "engine/nav/internal/NavMeshBackend.h"

namespace fb {

static_assert(kNavNullArea == RC_NULL_AREA && kNavWalkableArea == RC_WALKABLE_AREA);
static_assert(kNavVertsPerPoly == DT_VERTS_PER_POLYGON);
static_assert(NavMeshSystem::kMaxSpanCells == RC_SPAN_MAX_HEIGHT - 1);
static_assert(sizeof(dtPolyRef) == sizeof(NavPolyRef));

namespace {

template <class T, void (*Free)(T*)>
struct RcDeleter {
  void operator()(T* p) const { Free(p); }
};
using HeightfieldPtr = std::unique_ptr<rcHeightfield, RcDeleter<rcHeightfield, rcFreeHeightField>>;
using CompactPtr = std::unique_ptr<rcCompactHeightfield,
                                   RcDeleter<rcCompactHeightfield, rcFreeCompactHeightfield>>;
using ContoursPtr = std::unique_ptr<rcContourSet, RcDeleter<rcContourSet, rcFreeContourSet>>;
using PolyMeshPtr = std::unique_ptr<rcPolyMesh, RcDeleter<rcPolyMesh, rcFreePolyMesh>>;
using DetailPtr =
    std::unique_ptr<rcPolyMeshDetail, RcDeleter<rcPolyMeshDetail, rcFreePolyMeshDetail>>;

}  // namespace

struct NavMeshBackend::Impl {
  dtNavMesh* mesh = nullptr;
  dtNavMeshQuery* query = nullptr;
  dtQueryFilter filter;
  int maxNodes = 0;
  glm::vec3 bmin{0.0f}, bmax{0.0f};
  std::string created;  // the mesh data as dtCreateNavMeshData made it, for baking
  std::vector<dtPolyRef> corridor = std::vector<dtPolyRef>(NavMeshSystem::kMaxPathPolys);
  std::vector<float> straight = std::vector<float>(3 * (NavMeshSystem::kMaxPathPolys + 2));

  ~Impl() {
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);
  }
  const dtMeshTile* tile() const { return std::as_const(*mesh).getTile(0); }
};

namespace {

// Takes Detour's tile data (allocated with dtAlloc; freed on failure) into a mesh and a query.
std::unique_ptr<NavMeshBackend::Impl> LoadMeshData(unsigned char* data, int size,
                                                   std::string& failedStep) {
  auto impl = std::make_unique<NavMeshBackend::Impl>();
  impl->mesh = dtAllocNavMesh();
  if (!impl->mesh || dtStatusFailed(impl->mesh->init(data, size, DT_TILE_FREE_DATA))) {
    dtFree(data);  // not taken over on failure
    failedStep = "load the mesh into Detour";
    return nullptr;
  }
  const dtMeshHeader* header = impl->tile()->header;
  impl->maxNodes = std::clamp(header->polyCount + 8, 64, 65535);
  impl->query = dtAllocNavMeshQuery();
  if (!impl->query || dtStatusFailed(impl->query->init(impl->mesh, impl->maxNodes))) {
    failedStep = "set up the query";
    return nullptr;
  }
  // dtCreateNavMeshData copies the polygon mesh's bounds into the header unchanged.
  impl->bmin = glm::vec3(header->bmin[0], header->bmin[1], header->bmin[2]);
  impl->bmax = glm::vec3(header->bmax[0], header->bmax[1], header->bmax[2]);
  return impl;
}

}  // namespace

NavMeshBackend::NavMeshBackend(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
NavMeshBackend::~NavMeshBackend() = default;

std::vector<unsigned char> NavMeshBackend::MarkWalkable(const NavGeometry& g, float maxSlope) {
  std::vector<int> tris = g.GroundTriangles();
  std::vector<unsigned char> areas(g.groundTris.size(), RC_NULL_AREA);
  rcMarkWalkableTriangles(nullptr, maxSlope, g.verts.data(), static_cast<int>(g.verts.size() / 3),
                          tris.data(), static_cast<int>(g.groundTris.size()), areas.data());
  return areas;
}

void NavMeshBackend::GridSize(NavBuildConfig& cfg) {
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
}

std::unique_ptr<NavMeshBackend> NavMeshBackend::Build(const NavGeometry& g, const NavBuildConfig& c,
                                                      const NavMeshSettings& s, BuildResult& result,
                                                      std::string& failedStep) {
  result = BuildResult::kFailed;
  auto fail = [&](const char* step) {
    failedStep = step;
    return nullptr;
  };
  rcContext ctx(false);
  HeightfieldPtr hf(rcAllocHeightfield());
  if (!hf || !rcCreateHeightfield(&ctx, *hf, c.width, c.height, c.bmin, c.bmax, c.cs, c.ch))
    return fail("create the heightfield");
  if (!rcRasterizeTriangles(&ctx, g.verts.data(), static_cast<int>(g.verts.size() / 3),
                            g.tris.data(), g.areas.data(), static_cast<int>(g.areas.size()), *hf,
                            c.walkableClimb))
    return fail("rasterize the scene");
  rcFilterLowHangingWalkableObstacles(&ctx, c.walkableClimb, *hf);
  rcFilterLedgeSpans(&ctx, c.walkableHeight, c.walkableClimb, *hf);
  rcFilterWalkableLowHeightSpans(&ctx, c.walkableHeight, *hf);

  CompactPtr chf(rcAllocCompactHeightfield());
  if (!chf || !rcBuildCompactHeightfield(&ctx, c.walkableHeight, c.walkableClimb, *hf, *chf))
    return fail("compact the heightfield");
  hf.reset();
  // Boxes are rasterized as surfaces, hollow inside: fill each obstacle's footprint so the
  // ground under it is gone, then erode so the agent's radius stays clear of it.
  for (const NavObstacle& v : g.obstacles)
    rcMarkConvexPolyArea(&ctx, v.hull.data(), static_cast<int>(v.hull.size() / 3),
                         v.ymin - s.agentClimb, v.ymax, RC_NULL_AREA, *chf);
  // A door takes the ground under it and an agent's radius round it, so that closed it keeps
  // agents as clear of itself as a wall does.
  for (const NavObstacle& v : g.doors) {
    const std::vector<float> hull = WidenedHull(v.hull, s.agentRadius);
    rcMarkConvexPolyArea(&ctx, hull.data(), static_cast<int>(hull.size() / 3),
                         v.ymin - s.agentClimb, v.ymax,
                         static_cast<unsigned char>(kNavFirstDoorArea + v.door), *chf);
  }
  if (c.walkableRadius > 0 && !rcErodeWalkableArea(&ctx, c.walkableRadius, *chf))
    return fail("erode");
  if (!rcBuildDistanceField(&ctx, *chf)) return fail("build the distance field");
  if (!rcBuildRegions(&ctx, *chf, 0, c.minRegionArea, c.mergeRegionArea))
    return fail("build regions");
  ContoursPtr cset(rcAllocContourSet());
  if (!cset || !rcBuildContours(&ctx, *chf, c.maxSimplificationError, c.maxEdgeLen, *cset))
    return fail("trace contours");
  PolyMeshPtr pmesh(rcAllocPolyMesh());
  if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, c.maxVertsPerPoly, *pmesh))
    return fail("build polygons");
  DetailPtr dmesh(rcAllocPolyMeshDetail());
  if (!dmesh || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, c.detailSampleDist,
                                       c.detailSampleMaxError, *dmesh))
    return fail("build the detail mesh");
  if (pmesh->npolys == 0) {
    result = BuildResult::kNoArea;
    return nullptr;
  }
  if (pmesh->nverts >= 0xffff) return fail("fit the mesh into one tile");
  const int doors = static_cast<int>(g.doorOwners.size());
  for (int i = 0; i < pmesh->npolys; ++i) pmesh->flags[i] = NavPolyFlags(pmesh->areas[i], doors);

  dtNavMeshCreateParams params = DetourCreateParams(*pmesh, *dmesh, s, c);
  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&params, &data, &size)) return fail("pack the mesh");

  // Detour writes its links into the data it takes; a baked copy starts from the data as made.
  std::string created(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
  std::string step;
  std::unique_ptr<Impl> impl = LoadMeshData(data, size, step);
  if (!impl) return fail(step.c_str());
  impl->created = std::move(created);
  result = BuildResult::kBuilt;
  return std::unique_ptr<NavMeshBackend>(new NavMeshBackend(std::move(impl)));
}

bool NavMeshBackend::Ready() { return true; }

const char* NavMeshBackend::BakeFormat() {
  // Debian's Detour, its tile layout version, and the revision of the steps of Build above.
  static const std::string format =
      "detour-native tile-v" + std::to_string(DT_NAVMESH_VERSION) + " build-1";
  return format.c_str();
}

std::string NavMeshBackend::MeshData() const { return _impl->created; }

namespace {

// The size Detour's tile layout gives for the header's counts (as dtCreateNavMeshData lays the
// data out). Detour itself trusts the counts when it takes the data in.
size_t TileBytes(const dtMeshHeader& h) {
  auto a = [](size_t n) { return (n + 3) & ~size_t(3); };
  auto n = [](int count) { return static_cast<size_t>(count); };
  return a(sizeof(dtMeshHeader)) + a(sizeof(float) * 3 * n(h.vertCount)) +
         a(sizeof(dtPoly) * n(h.polyCount)) + a(sizeof(dtLink) * n(h.maxLinkCount)) +
         a(sizeof(dtPolyDetail) * n(h.detailMeshCount)) +
         a(sizeof(float) * 3 * n(h.detailVertCount)) + a(4 * n(h.detailTriCount)) +
         a(sizeof(dtBVNode) * n(h.bvNodeCount)) +
         a(sizeof(dtOffMeshConnection) * n(h.offMeshConCount));
}

}  // namespace

std::unique_ptr<NavMeshBackend> NavMeshBackend::FromMeshData(const std::string& bytes,
                                                             std::string& error) {
  dtMeshHeader header;
  if (bytes.size() < sizeof header || bytes.size() > static_cast<size_t>(INT32_MAX)) {
    error = "the mesh data is too short";
    return nullptr;
  }
  std::memcpy(&header, bytes.data(), sizeof header);
  if (header.magic != DT_NAVMESH_MAGIC || header.version != DT_NAVMESH_VERSION) {
    error = "the mesh data is not a Detour tile of version " + std::to_string(DT_NAVMESH_VERSION);
    return nullptr;
  }
  if (header.polyCount <= 0 || header.vertCount < 0 || header.maxLinkCount < 0 ||
      header.detailMeshCount < 0 || header.detailVertCount < 0 || header.detailTriCount < 0 ||
      header.bvNodeCount < 0 || header.offMeshConCount < 0 || TileBytes(header) != bytes.size()) {
    error = "the mesh data's counts do not match its size";
    return nullptr;
  }
  const int size = static_cast<int>(bytes.size());
  auto* data = static_cast<unsigned char*>(dtAlloc(bytes.size(), DT_ALLOC_PERM));
  if (!data) {
    error = "out of memory";
    return nullptr;
  }
  std::memcpy(data, bytes.data(), bytes.size());
  std::string step;
  std::unique_ptr<Impl> impl = LoadMeshData(data, size, step);
  if (!impl) {
    error = "Detour failed to " + step;
    return nullptr;
  }
  impl->created = bytes;
  return std::unique_ptr<NavMeshBackend>(new NavMeshBackend(std::move(impl)));
}

int NavMeshBackend::polygonCount() const {
  const dtMeshTile* tile = _impl->tile();
  return tile && tile->header ? tile->header->polyCount : 0;
}
int NavMeshBackend::maxNodes() const { return _impl->maxNodes; }
glm::vec3 NavMeshBackend::boundsMin() const { return _impl->bmin; }
glm::vec3 NavMeshBackend::boundsMax() const { return _impl->bmax; }
const dtNavMesh* NavMeshBackend::detourMesh() const { return _impl->mesh; }

std::vector<unsigned short> NavMeshBackend::PolyFlags() const {
  const dtMeshTile* tile = _impl->tile();
  std::vector<unsigned short> flags(static_cast<size_t>(polygonCount()));
  for (size_t i = 0; i < flags.size(); ++i) flags[i] = tile->polys[i].flags;
  return flags;
}

void NavMeshBackend::SetExcludeFlags(unsigned short flags) { _impl->filter.setExcludeFlags(flags); }

void NavMeshBackend::Links(std::vector<int>& offsets, std::vector<int>& targets) const {
  const dtMeshTile* tile = _impl->tile();
  const int n = polygonCount();
  offsets.assign(1, 0);
  targets.clear();
  for (int i = 0; i < n; ++i) {
    for (unsigned int k = tile->polys[i].firstLink; k != DT_NULL_LINK; k = tile->links[k].next)
      targets.push_back(static_cast<int>(_impl->mesh->decodePolyIdPoly(tile->links[k].ref)));
    offsets.push_back(static_cast<int>(targets.size()));
  }
}

bool NavMeshBackend::NearestPoly(const glm::vec3& center, const glm::vec3& halfExtents,
                                 NavPolyRef& ref, glm::vec3& nearest) const {
  const float c[3] = {center.x, center.y, center.z};
  const float e[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
  float out[3];
  dtPolyRef r = 0;
  const dtStatus st = _impl->query->findNearestPoly(c, e, &_impl->filter, &r, out);
  // Detour reports success with a zero reference when nothing is in range.
  if (dtStatusFailed(st) || r == 0) return false;
  ref = r;
  nearest = glm::vec3(out[0], out[1], out[2]);
  return true;
}

int NavMeshBackend::PolyIndex(NavPolyRef ref) const {
  return static_cast<int>(_impl->mesh->decodePolyIdPoly(ref));
}

bool NavMeshBackend::Path(NavPolyRef startRef, NavPolyRef endRef, const glm::vec3& startPos,
                          const glm::vec3& endPos, std::vector<glm::vec3>& corners) {
  corners.clear();
  Impl& d = *_impl;
  const float sp[3] = {startPos.x, startPos.y, startPos.z};
  const float ep[3] = {endPos.x, endPos.y, endPos.z};
  int count = 0;
  dtStatus st = d.query->findPath(startRef, endRef, sp, ep, &d.filter, d.corridor.data(), &count,
                                  NavMeshSystem::kMaxPathPolys);
  constexpr dtStatus kIncomplete = DT_PARTIAL_RESULT | DT_OUT_OF_NODES | DT_BUFFER_TOO_SMALL;
  if (dtStatusFailed(st) || (st & kIncomplete) || count <= 0 ||
      d.corridor[static_cast<size_t>(count) - 1] != endRef)
    return false;
  int n = 0;
  const int maxCorners = static_cast<int>(d.straight.size() / 3);
  st = d.query->findStraightPath(sp, ep, d.corridor.data(), count, d.straight.data(), nullptr,
                                 nullptr, &n, maxCorners);
  if (dtStatusFailed(st) || (st & DT_BUFFER_TOO_SMALL) || n <= 0) return false;
  corners.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    corners[static_cast<size_t>(i)] =
        glm::vec3(d.straight[3 * i], d.straight[3 * i + 1], d.straight[3 * i + 2]);
  return true;
}

void NavMeshBackend::DebugTriangles(std::vector<glm::vec3>& out) const {
  const dtMeshTile* tile = _impl->tile();
  for (int i = 0; i < tile->header->polyCount; ++i) {
    const dtPoly& poly = tile->polys[i];
    const dtPolyDetail& pd = tile->detailMeshes[i];
    for (int j = 0; j < pd.triCount; ++j) {
      const unsigned char* t = &tile->detailTris[(pd.triBase + static_cast<unsigned int>(j)) * 4];
      for (int k = 0; k < 3; ++k) {
        const float* v = t[k] < poly.vertCount
                             ? &tile->verts[poly.verts[t[k]] * 3]
                             : &tile->detailVerts[(pd.vertBase + t[k] - poly.vertCount) * 3];
        out.emplace_back(v[0], v[1], v[2]);
      }
    }
  }
}

}  // namespace fb

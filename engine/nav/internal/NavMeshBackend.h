#pragma once
// The navigation backend (the engine's own, an internal/ header: the game and the app ask
// NavMeshSystem): builds the mesh from the gathered geometry and answers the raw
// queries NavMeshSystem builds its guarantees on. Exactly one implementation is compiled in:
// engine/nav/detour/ (Recast/Detour, linked natively) or engine/nav/web/ (the
// @recast-navigation npm package, reached from wasm through EM_JS). Both run the same Recast
// steps with the same settings, so they build the same mesh.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/nav/NavGeometry.h"
#include "engine/nav/NavMeshSystem.h"

class dtNavMesh;

namespace fb {

class NavMeshBackend {
 public:
  // Recast's walkable marks (kNavWalkableArea or kNavNullArea) of the ground triangles, one per
  // g.groundTris entry: faces no steeper than `maxSlope` degrees are walkable.
  static std::vector<unsigned char> MarkWalkable(const NavGeometry& g, float maxSlope);
  // Fills in cfg.width and cfg.height from its bounds and cell size.
  static void GridSize(NavBuildConfig& cfg);

  enum class BuildResult { kBuilt, kNoArea, kFailed };
  // Runs Recast on the geometry and loads the result into Detour: obstacles carved, each door's
  // footprint (widened by the agent radius) marked as the door's area, every polygon given its
  // filter bits (NavPolyFlags). kNoArea: nothing walkable is
  // left once obstacles and the agent's radius are taken off. kFailed: `failedStep` says which
  // step ("rasterize the scene", ...).
  static std::unique_ptr<NavMeshBackend> Build(const NavGeometry& g, const NavBuildConfig& cfg,
                                               const NavMeshSettings& s, BuildResult& result,
                                               std::string& failedStep);
  ~NavMeshBackend();

  // Whether the backend can be used yet. Always on the desktop; in the browser the page may
  // start the program before the navigation library has arrived (RecastModule.js), and a scene
  // must not load until it is here.
  static bool Ready();

  // Names the backend's mesh data and the steps of its Build; it heads a baked mesh's key, so a
  // file baked by another backend, or before Build changed, is never taken. Change the text
  // whenever Build's steps or values change.
  static const char* BakeFormat();
  // The mesh data as Build made it, before Detour took it in: what a baked file stores.
  std::string MeshData() const;
  // A backend over baked mesh data (MeshData of a build from the same key), the same mesh as
  // that build. Null, with the reason in `error`, when the data is not a mesh this backend
  // can load.
  static std::unique_ptr<NavMeshBackend> FromMeshData(const std::string& data, std::string& error);

  int polygonCount() const;
  // Search nodes of the query: enough for every polygon, so a search within one island never
  // runs out.
  int maxNodes() const;
  // Bounds of the polygon mesh.
  glm::vec3 boundsMin() const;
  glm::vec3 boundsMax() const;
  // Each polygon's filter bits, by polygon index.
  std::vector<unsigned short> PolyFlags() const;
  // The query filter leaves out polygons with any of these bits (the closed doors').
  void SetExcludeFlags(unsigned short flags);
  // Each polygon's neighbours across its edges, in compressed rows: the neighbours of polygon i
  // are targets[offsets[i] .. offsets[i + 1]).
  void Links(std::vector<int>& offsets, std::vector<int>& targets) const;
  // Detour's findNearestPoly within the box; false when it fails or finds nothing.
  bool NearestPoly(const glm::vec3& center, const glm::vec3& halfExtents, NavPolyRef& ref,
                   glm::vec3& nearest) const;
  // The polygon's index in the (single) tile.
  int PolyIndex(NavPolyRef ref) const;
  // findPath then findStraightPath into `corners`. False when the search fails, is partial,
  // runs out of nodes or room, or does not end on endRef.
  bool Path(NavPolyRef startRef, NavPolyRef endRef, const glm::vec3& startPos,
            const glm::vec3& endPos, std::vector<glm::vec3>& corners);
  // The detail triangles of every polygon, three points each.
  void DebugTriangles(std::vector<glm::vec3>& out) const;
  // The native Detour mesh, for the benchmarks that run raw Detour; null in the browser.
  const dtNavMesh* detourMesh() const;

  struct Impl;  // the backend's own objects

 private:
  explicit NavMeshBackend(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> _impl;
};

}  // namespace fb

#pragma once
// NavMeshSystem: the scene's navigation mesh (built by Recast) and its path queries (Detour),
// over the build's navigation backend (engine/nav/internal/NavMeshBackend.h: native Detour, or
// @recast-navigation in the browser), with the same behaviour on both.
//
// Settings, the scene file's "navmesh" block (every key optional, unknown keys rejected):
//   {"cellSize": 0.2,    voxel width, world units            [Limit: 0.01 .. 10]
//    "cellHeight": 0.1,  voxel height, world units           [Limit: 0.01 .. 10]
//    "agentRadius": 0.3, clearance kept from obstacles       [Limit: 0 .. 50]
//    "agentHeight": 1.6, headroom a walkable cell needs      [Limit: > 0, <= 100]
//    "agentClimb": 0.3,  step height agents walk up          [Limit: 0 .. 50]
//    "maxSlope": 45,     steepest walkable face, degrees     [Limit: 0 .. 89]
//    "tolerance": 0.5,   horizontal snap distance of query ends, world units [Limit: > 0, <= 100]
//    "verticalTolerance": 1.6}  vertical snap distance       [Limit: > 0, <= 100]
//
// What the mesh is built from, once, when the scene's objects exist (before anything wakes):
//  - Ground: every collider on an object that carries an enabled NavMeshSurface. Its upward
//    faces no steeper than maxSlope are walkable.
//  - Obstacles: every other static collider. A BoxCollider is its (oriented) box; a
//    CapsuleCollider (upright along local y) and a SphereCollider are taken as upright prisms
//    round them. An obstacle carves its footprint from its lowest point (less agentClimb) to its
//    highest, and the mesh keeps agentRadius away from it.
//  - Doors: the colliders under a NavMeshObstacle (see there). Not solid to the mesh: their
//    footprint, widened by agentRadius, becomes polygons that queries may use only while the
//    door is open.
//  - Left out: triggers, switched-off colliders, objects not active at load, objects with a
//    RigidBody (characters: they never carve) or under one, and objects carrying an enabled
//    NavMeshIgnore or under one. Templates and objects made later do not change the mesh.
// Positions are the feet of an agent: a query end snaps onto the mesh within `tolerance`
// horizontally and `verticalTolerance` up or down.
//
// Connected parts of the mesh ("islands") are labelled after the build; a query whose ends lie
// on different islands fails before any search. All queries go through one dtNavMeshQuery.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Scene.h"
#include "engine/nav/NavGeometry.h"
#include "engine/nav/NavPath.h"

namespace fb {

class NavMeshBackend;
class NavMeshObstacle;

// A polygon of the mesh as the backend names it.
using NavPolyRef = uint32_t;

struct NavMeshSettings {
  float cellSize = 0.2f;
  float cellHeight = 0.1f;
  float agentRadius = 0.3f;
  float agentHeight = 1.6f;
  float agentClimb = 0.3f;
  float maxSlope = 45.0f;
  float tolerance = 0.5f;
  float verticalTolerance = 1.6f;
};

class NavMeshSystem : public SceneSystem {
 public:
  // The heightfield grid the build refuses to exceed (cells across x times z).
  static constexpr int64_t kMaxGridCells = 4096LL * 4096LL;
  // Longest polygon corridor a query may use; longer paths fail.
  static constexpr int kMaxPathPolys = 4096;
  // The tallest column of cells the build allows (Recast keeps span heights in 13 bits).
  static constexpr int kMaxSpanCells = (1 << 13) - 2;
  // Doors one mesh can open and close (one query-filter bit each).
  static constexpr int kMaxObstacles = 15;

  NavMeshSystem();
  ~NavMeshSystem() override;

  bool Configure(const SettingsBlock& settings, std::string& error) override;
  // Settings set from code (benchmarks, tools) in place of a scene file's block; before the build.
  void SetSettings(const NavMeshSettings& settings) {
    _settings = settings;
    ForgetSnaps();
  }
  // Builds the mesh from the scene as described above.
  void OnObjectsCreated(Scene& scene) override;

  // Meshes kept for reuse across scenes in this process (0, the default, keeps none). A build
  // whose settings and gathered geometry equal a kept mesh's, byte for byte, takes that mesh
  // instead of running Recast again, as long as no other live scene holds it; the result is
  // the same mesh. For programs that load the same scene again and again (the batch
  // simulator); the most recently built meshes are kept.
  static void KeepBuiltMeshes(int count);

  // Baked meshes (engine/nav/NavMeshBake.h). The build at load takes its mesh from
  // <dir>/<scene name>.navmesh when that file is intact and was baked from exactly this scene's
  // geometry and settings by this build of the backend: the same mesh Recast would make. A
  // stale or damaged file is said once in the log (a warning) and the mesh is built as usual;
  // without a file nothing is said. "" reads no file. The default is the folder the build bakes
  // the shipped scenes into. Later builds (Build, after edits) never read a file.
  static void SetBakedDirectory(std::string dir);
  static const std::string& bakedDirectory();
  // The baked file of the scene's mesh (its bytes), built afresh from the scene with this
  // system's settings, whatever mesh the system holds. False, with the reason in `error`, when
  // the scene makes no mesh.
  bool Bake(const Scene& scene, std::string& file, std::string& error) const;

  // Whether scenes can load: the navigation backend is there (NavMeshBackend::Ready).
  static bool BackendReady();

  // Where the mesh in use came from.
  enum class MeshSource { kNone, kBuilt, kKept, kBaked };
  MeshSource meshSource() const { return _source; }

  // Throws the old mesh away and builds anew from the scene's current objects. False (and no
  // mesh) when there is no walkable ground, or with an error in the log when the grid would be
  // too large or Recast fails.
  bool Build(const Scene& scene) { return BuildMesh(scene, false); }
  bool hasMesh() const { return _backend != nullptr; }
  const NavMeshSettings& settings() const { return _settings; }

  // A complete path from `start` to `end` into `path` (replacing its corners): the corners of
  // the straight path, the first at the snapped start, the last at the snapped end. False, with
  // `path` empty, when either end is not finite, lies off the mesh (beyond the tolerances) or
  // on another island than the other, or when the search is partial or fails.
  bool CalculatePath(const glm::vec3& start, const glm::vec3& end, NavPath& path);
  // Whether CalculatePath(start, end) would succeed, answered without a search: both ends snap
  // onto the mesh and lie on one island (past closed doors included), and within an island
  // every search completes, the query having a node for every polygon. Runs the search only on
  // a mesh of more than kMaxPathPolys polygons, where a corridor could outgrow its buffer.
  bool IsReachable(const glm::vec3& start, const glm::vec3& end);
  // The mesh point nearest to `point` within the tolerances; false when there is none.
  bool SamplePosition(const glm::vec3& point, glm::vec3& onMesh) const;
  // The open mesh point nearest to `point`, however far away it lies (for putting back what left
  // the mesh; it searches every polygon, so not for every frame). False without a mesh.
  bool NearestPoint(const glm::vec3& point, glm::vec3& onMesh) const;
  // Whether `point` lies lower than the lowest mesh point by more than verticalTolerance: below
  // the floor of the world. False without a mesh.
  bool BelowMesh(const glm::vec3& point) const { return _backend && point.y < _boundsMin.y; }

  // Closes or opens the door of `obstacle` to queries (and to the islands); nothing when this
  // mesh has no door for it. NavMeshObstacle calls it when it is switched on or off.
  void SetObstacleClosed(const NavMeshObstacle& obstacle, bool closed);
  // Whether the door of `obstacle` is closed; false when this mesh has none for it.
  bool ObstacleClosed(const NavMeshObstacle& obstacle) const;

  int polygonCount() const;
  int islandCount() const { return _islandCount; }
  // Island of the mesh point nearest to `point` (within the tolerances), -1 when off the mesh.
  int IslandAt(const glm::vec3& point) const;
  // Full searches run so far (refused queries do not count); for tests and diagnostics.
  uint64_t searchCount() const { return _searchCount; }
  // Reachability tests (IsReachable) answered so far on a mesh; for tests and diagnostics.
  uint64_t reachCount() const { return _reachCount; }

  // The mesh surface as triangles in world coordinates, three points each (debug drawing).
  void DebugTriangles(std::vector<glm::vec3>& out) const;

  // Which built mesh this system queries: the same for systems sharing one kept mesh, null
  // without a mesh. On every backend.
  const void* meshId() const { return _backend.get(); }

 private:
  // The backend under the system, for the engine's own benchmarks
  // (engine/nav/internal/NavMeshAccess.h).
  friend class NavMeshAccess;
  void Reset();
  // Build, also reading the baked file when `atLoad`.
  bool BuildMesh(const Scene& scene, bool atLoad);
  // The geometry and build configuration of the scene's mesh; false (with the reason in the log
  // at the level Build gives it) when the scene makes no mesh.
  bool Prepare(const Scene& scene, NavGeometry& g, NavBuildConfig& cfg) const;
  // The backend from the scene's baked file, or null (said in the log when a file was there).
  std::shared_ptr<NavMeshBackend> TakeBaked(const Scene& scene, const std::string& key) const;
  void LabelIslands();
  // Snaps p onto the mesh within the tolerances: its polygon and the point on it.
  bool Snap(const glm::vec3& p, NavPolyRef& ref, glm::vec3& onMesh) const;
  // Forgets the remembered snaps and searches (see below).
  void ForgetSnaps() const {
    _snaps.fill(SnapMemo{});
    for (PathMemo& m : _paths) m.used = false;
  }

  // Recent snaps by the exact point and the closed doors. While the mesh and the settings stand
  // a snap is a function of those two alone, and the computer players snap the same targets
  // over and over; Reset (every build) and SetSettings forget them all.
  struct SnapMemo {
    bool used = false, found = false;
    unsigned short closedDoors = 0;
    glm::vec3 point{0.0f};
    NavPolyRef ref = 0;
    glm::vec3 onMesh{0.0f};
  };
  static constexpr size_t kSnapMemo = 64;
  mutable std::array<SnapMemo, kSnapMemo> _snaps{};

  // Recent searches by the exact ends and the closed doors, for the same reason: a search is a
  // function of those while the mesh stands, and a maniac choosing whom to chase measures the
  // path to each kid and then asks again for the one it chose. Forgotten with the snaps.
  struct PathMemo {
    bool used = false, found = false;
    unsigned short closedDoors = 0;
    glm::vec3 start{0.0f}, end{0.0f};
    std::vector<glm::vec3> corners;
  };
  static constexpr size_t kPathMemo = 8;
  mutable std::array<PathMemo, kPathMemo> _paths{};
  size_t _nextPath = 0;  // the entry the next search replaces (oldest first)

  NavMeshSettings _settings;
  std::shared_ptr<NavMeshBackend> _backend;  // shared with the kept meshes, if any
  MeshSource _source = MeshSource::kNone;
  glm::vec3 _boundsMin{0.0f}, _boundsMax{0.0f};
  std::vector<int> _island;  // island of each polygon of the single tile, by polygon index; -1
                             // behind a closed door
  int _islandCount = 0;
  uint64_t _searchCount = 0;
  uint64_t _reachCount = 0;
  // The doors by slot, only compared (never followed), and the filter bits of the closed ones;
  // each polygon's filter bits (its door's bit besides the walkable one).
  std::vector<const NavMeshObstacle*> _doors;
  unsigned short _closedDoors = 0;
  std::vector<unsigned short> _polyFlags;
};

}  // namespace fb

#pragma once
// What the navigation mesh is built from, gathered from the scene the same way for every
// backend (native Detour, or @recast-navigation in the browser), and the build settings both
// derive from it. NavMeshSystem.h says which colliders count as ground and as obstacles.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Scene.h"

namespace fb {

struct NavMeshSettings;

// Area ids as Recast numbers them.
constexpr unsigned char kNavNullArea = 0;
constexpr unsigned char kNavWalkableArea = 63;
// The flag every walkable polygon carries; queries include only it.
constexpr unsigned short kNavWalkFlag = 1;
// Door n's polygons have area kNavFirstDoorArea + n and carry the filter bit NavDoorFlag(n)
// besides kNavWalkFlag; the query filter excludes the bits of the closed doors.
constexpr unsigned char kNavFirstDoorArea = 1;
inline unsigned short NavDoorFlag(int slot) { return static_cast<unsigned short>(2u << slot); }

class NavMeshObstacle;

struct NavObstacle {
  std::vector<float> hull;  // footprint, (x, 0, z) per point
  float ymin, ymax;
  int door = -1;  // the door's slot, for the footprints of doors
};

struct NavGeometry {
  std::vector<float> verts;          // x, y, z per point
  std::vector<int> tris;             // three point indices per triangle
  std::vector<unsigned char> areas;  // per triangle; obstacles stay kNavNullArea
  std::vector<int> groundTris;       // the triangles (indices into tris / 3) that are ground
  std::vector<NavObstacle> obstacles;
  std::vector<NavObstacle> doors;            // marked on the mesh, never rasterized
  std::vector<NavMeshObstacle*> doorOwners;  // by slot
  bool haveGround = false;
  // Extent of the walkable ground faces (valid when haveWalkable).
  bool haveWalkable = false;
  glm::vec3 walkMin{0.0f}, walkMax{0.0f};

  // The point indices of the ground triangles alone, three per triangle, in groundTris order.
  std::vector<int> GroundTriangles() const;
  // Takes the backend's walkable marks of the ground triangles (one per groundTris entry) and
  // finds the walkable extent.
  void SetGroundAreas(const std::vector<unsigned char>& groundAreas);
};

NavGeometry GatherNavGeometry(const Scene& scene);

// The footprint widened by `r` on every side (the hull of its corners moved by r along x and z).
std::vector<float> WidenedHull(const std::vector<float>& hull, float r);
// The filter bits of each polygon from its area: kNavWalkFlag for walkable ground, that and the
// door's bit for one of `doors` doors, none otherwise.
unsigned short NavPolyFlags(int area, int doors);

// The build settings in Recast's terms (its rcConfig fields), from the scene's settings and the
// walkable extent. width and height (the grid size) are the backend's to fill in.
struct NavBuildConfig {
  float cs = 0, ch = 0, walkableSlopeAngle = 0;
  int walkableHeight = 0, walkableClimb = 0, walkableRadius = 0, maxEdgeLen = 0;
  float maxSimplificationError = 0;
  int minRegionArea = 0, mergeRegionArea = 0, maxVertsPerPoly = 0;
  float detailSampleDist = 0, detailSampleMaxError = 0;
  float bmin[3] = {0, 0, 0}, bmax[3] = {0, 0, 0};
  int width = 0, height = 0;
};

// Corners Detour allows a polygon; both backends are built with the default.
constexpr int kNavVertsPerPoly = 6;

NavBuildConfig MakeNavBuildConfig(const NavMeshSettings& settings, const NavGeometry& geometry);
// False, with the reason in `error`, when the grid is empty or larger than the build allows.
bool NavGridFits(const NavBuildConfig& cfg, std::string& error);

}  // namespace fb

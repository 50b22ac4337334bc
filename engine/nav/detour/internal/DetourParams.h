#pragma once
// What Detour is handed to pack a Recast polygon mesh into its navigation mesh: the one set of
// create parameters for the native backend (NavMeshDetour.cpp) and the benchmark that runs the
// same build on raw Recast and Detour (bench_game).
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/Recast.h>

#include "engine/nav/NavGeometry.h"
#include "engine/nav/NavMeshSystem.h"

namespace fb {

// The polygons with their flags set, the detail mesh, the agent's size and the cells of `c`,
// with the bounding-volume tree the queries search; one tile.
inline dtNavMeshCreateParams DetourCreateParams(const rcPolyMesh& pmesh,
                                                const rcPolyMeshDetail& dmesh,
                                                const NavMeshSettings& s, const NavBuildConfig& c) {
  dtNavMeshCreateParams params{};
  params.verts = pmesh.verts;
  params.vertCount = pmesh.nverts;
  params.polys = pmesh.polys;
  params.polyAreas = pmesh.areas;
  params.polyFlags = pmesh.flags;
  params.polyCount = pmesh.npolys;
  params.nvp = pmesh.nvp;
  params.detailMeshes = dmesh.meshes;
  params.detailVerts = dmesh.verts;
  params.detailVertsCount = dmesh.nverts;
  params.detailTris = dmesh.tris;
  params.detailTriCount = dmesh.ntris;
  params.walkableHeight = s.agentHeight;
  params.walkableRadius = s.agentRadius;
  params.walkableClimb = s.agentClimb;
  rcVcopy(params.bmin, pmesh.bmin);
  rcVcopy(params.bmax, pmesh.bmax);
  params.cs = c.cs;
  params.ch = c.ch;
  params.buildBvTree = true;
  return params;
}

}  // namespace fb

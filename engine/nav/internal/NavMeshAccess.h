#pragma once
// NavMeshAccess: the Detour objects under a scene's NavMeshSystem, for benchmarks that run raw
// Detour against the very mesh the game queries. For the engine's own side only (an internal/
// header): the game and the app ask NavMeshSystem, never Detour.
#include "engine/nav/NavMeshSystem.h"
#include "engine/nav/internal/NavMeshBackend.h"

namespace fb {

class NavMeshAccess {
 public:
  // Null without a mesh, and in the browser (no native Detour there).
  static const dtNavMesh* DetourMesh(const NavMeshSystem& nav) {
    return nav._backend ? nav._backend->detourMesh() : nullptr;
  }
  // The node pool a dtNavMeshQuery needs for the system's own searches.
  static int SearchNodeLimit(const NavMeshSystem& nav) {
    return nav._backend ? nav._backend->maxNodes() : 0;
  }
};

}  // namespace fb

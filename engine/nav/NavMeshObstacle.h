#pragma once
// NavMeshObstacle: a door in the navigation mesh, such as a gate that opens.
//
// The colliders of its object and of its descendants close their footprint (widened by the
// scene's agentRadius) to every path query while this component is enabled and its object
// active; switching it off or deactivating the object opens the way at once, switching it on
// closes it again. Their physics is the colliders' own: switch the colliders with it (a gate
// whose solid part is one object does both by deactivating that object).
// The footprint becomes polygons of their own when the mesh is built, so opening and closing
// costs no rebuild; colliders count as at load (inactive objects then are left out, as
// everywhere). A scene holds at most NavMeshSystem::kMaxObstacles of them; the mesh carves the
// colliders of any further one for good and says so in the log.
#include "engine/core/Behaviour.h"

namespace fb {

class NavMeshObstacle : public Behaviour {
 public:
  void OnEnable();
  void OnDisable();

  // Engine-private: the door number the mesh gave it, -1 when it has none.
  int _slot = -1;
};

}  // namespace fb

#pragma once
// NavAgent: a character's handle on the scene's navigation mesh.
//
// It answers path queries starting at the object's position. CalculatePath succeeds only with a
// complete path: both ends snapped to the mesh within a small tolerance (about half a unit), the
// same connected area, a full (not partial) search. The corners come from the straight-path
// pass, the first at the (snapped) start. On failure the path is left empty. A disabled agent
// fails every query.
//
// It is also the safety net that keeps its character in the world: an enabled agent whose object
// sinks below the mesh's floor (NavMeshSystem::BelowMesh) is put back at once, and one that
// stays off the mesh (beyond the snap tolerances) for more than kOffMeshSeconds is put back
// then; put back means moved to the nearest open point of the mesh, its body's velocity zeroed,
// with a warning in the log. Checked in LateUpdate: the floor every frame, the mesh every
// kCheckSeconds. A disabled agent (a caught kid) is left where it is. Without a mesh it does
// nothing.
#include <glm/glm.hpp>

#include "engine/core/Behaviour.h"
#include "engine/nav/NavPath.h"

namespace fb {

class NavAgent : public Behaviour {
 public:
  float radius = 0.3f;
  float height = 1.6f;

  static constexpr float kOffMeshSeconds = 1.0f;
  static constexpr float kCheckSeconds = 0.25f;

  bool CalculatePath(const glm::vec3& target, NavPath& path) const;
  // Whether CalculatePath(target) would succeed, without searching for the path (see
  // NavMeshSystem::IsReachable): a cheap test for callers that need only the answer.
  bool IsReachable(const glm::vec3& target) const;

  void LateUpdate();

  // How often this agent's object has been put back on the mesh.
  int putBacks() const { return _putBacks; }

 private:
  float _sinceCheck = 0.0f;  // seconds since the last mesh check
  float _offMesh = 0.0f;     // seconds off the mesh, by whole checks
  int _putBacks = 0;
};

}  // namespace fb

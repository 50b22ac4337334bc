#pragma once
// NavAgent: a character's handle on the scene's navigation mesh.
//
// It never moves its object; it only answers path queries starting at the object's position.
// CalculatePath succeeds only with a complete path: both ends snapped to the mesh within a small
// tolerance (about half a unit), the same connected area, a full (not partial) search. The
// corners come from the straight-path pass, the first at the (snapped) start. On failure the
// path is left empty. A disabled agent fails every query.
#include <glm/glm.hpp>

#include "engine/core/Behaviour.h"
#include "engine/nav/NavPath.h"

namespace fb {

class NavAgent : public Behaviour {
 public:
  float radius = 0.3f;
  float height = 1.6f;

  bool CalculatePath(const glm::vec3& target, NavPath& path) const;
  // Whether CalculatePath(target) would succeed, without searching for the path (see
  // NavMeshSystem::IsReachable): a cheap test for callers that need only the answer.
  bool IsReachable(const glm::vec3& target) const;
};

}  // namespace fb

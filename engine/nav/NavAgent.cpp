#include "engine/nav/NavAgent.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/nav/NavMeshSystem.h"

namespace fb {

bool NavAgent::CalculatePath(const glm::vec3& target, NavPath& path) const {
  path.Clear();
  if (!isActiveAndEnabled()) return false;
  Scene* s = scene();
  NavMeshSystem* nav = s ? s->GetSystem<NavMeshSystem>() : nullptr;
  return nav && nav->CalculatePath(transform().position(), target, path);
}

bool NavAgent::IsReachable(const glm::vec3& target) const {
  if (!isActiveAndEnabled()) return false;
  Scene* s = scene();
  NavMeshSystem* nav = s ? s->GetSystem<NavMeshSystem>() : nullptr;
  return nav && nav->IsReachable(transform().position(), target);
}

}  // namespace fb

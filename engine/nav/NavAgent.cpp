#include "engine/nav/NavAgent.h"

#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/log/Log.h"
#include "engine/nav/NavMeshSystem.h"
#include "engine/physics/RigidBody.h"
#include "engine/time/Time.h"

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

void NavAgent::LateUpdate() {
  Scene* s = scene();
  NavMeshSystem* nav = s ? s->GetSystem<NavMeshSystem>() : nullptr;
  if (!nav || !nav->hasMesh()) return;
  const glm::vec3 p = transform().position();
  std::string why;
  if (nav->BelowMesh(p)) {
    why = "fell below the world";
  } else {
    _sinceCheck += Time::deltaTime;
    if (_sinceCheck < kCheckSeconds) return;
    glm::vec3 onMesh;
    if (nav->SamplePosition(p, onMesh)) {
      _offMesh = 0.0f;
    } else {
      _offMesh += _sinceCheck;
    }
    _sinceCheck = 0.0f;
    if (_offMesh <= kOffMeshSeconds) return;
    why = "was off the navigation mesh for " + ToText(_offMesh) + " s";
  }
  glm::vec3 back;
  if (!nav->NearestPoint(p, back)) return;
  transform().SetPosition(back);
  if (RigidBody* body = GetComponent<RigidBody>()) body->SetVelocity(glm::vec3(0.0f));
  _offMesh = 0.0f;
  _sinceCheck = 0.0f;
  ++_putBacks;
  Log::Warning(ToText(static_cast<const Object*>(gameObject())) + " " + why + " at " + ToText(p) +
                   "; put back on the navigation mesh at " + ToText(back),
               gameObject());
}

}  // namespace fb

#include "engine/nav/NavMeshObstacle.h"

#include "engine/core/Scene.h"
#include "engine/nav/NavMeshSystem.h"

namespace fb {

namespace {
void Close(NavMeshObstacle& o, bool closed) {
  Scene* s = o.scene();
  if (NavMeshSystem* nav = s ? s->GetSystem<NavMeshSystem>() : nullptr)
    nav->SetObstacleClosed(o, closed);
}
}  // namespace

void NavMeshObstacle::OnEnable() { Close(*this, true); }
void NavMeshObstacle::OnDisable() { Close(*this, false); }

}  // namespace fb

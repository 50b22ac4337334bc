#include "engine/nav/NavTypes.h"

#include <memory>

#include "engine/nav/NavAgent.h"
#include "engine/nav/NavMeshIgnore.h"
#include "engine/nav/NavMeshObstacle.h"
#include "engine/nav/NavMeshSurface.h"
#include "engine/nav/NavMeshSystem.h"
#include "engine/serial/Registry.h"

namespace fb {

void RegisterNavTypes() {
  Register<NavAgent>("NavAgent")
      .Field("radius", &NavAgent::radius)
      .Range(0, 50)
      .Tooltip("Agent radius, units (the mesh itself keeps the scene's agentRadius clear)")
      .Field("height", &NavAgent::height)
      .Range(0, 100)
      .Tooltip("Agent height, units");
  Register<NavMeshSurface>("NavMeshSurface");
  Register<NavMeshIgnore>("NavMeshIgnore");
  Register<NavMeshObstacle>("NavMeshObstacle");
  RegisterSceneSystem("navmesh", []() -> std::unique_ptr<SceneSystem> {
    return std::make_unique<NavMeshSystem>();
  });
}

}  // namespace fb

#pragma once
// DevToolsBridge: hands the game's AI debug data to the engine's overlay
// (engine/render/DebugOverlay.h, which knows nothing of game types) as the plain views it draws.
#include <vector>

#include "engine/visual/DebugAgentView.h"

namespace fb {

class Scene;

// One view per live AI component (AIKid, AIManiac) on an object active in the hierarchy, in scene
// order: the character's name and position, the corner and the rest of the path while one is
// followed, the smoothed heading, the task's name and the component's diagnostic texts
// (info, info2 and, for a kid, info3). An AI without a character is placed at its own object.
std::vector<DebugAgentView> CollectDebugAgents(const Scene& scene);

}  // namespace fb

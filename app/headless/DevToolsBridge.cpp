/*
 * Collects a plain debug view from the live AI components on active objects. A shared template
 * fills the fields both kinds of AI have, and the scene walk adds the diagnostic texts, whose
 * number differs by type.
 */
#include "app/headless/DevToolsBridge.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "game/ai/AIKid.h"
#include "game/ai/AIManiac.h"
#include "game/core/Character.h"

namespace fb {

namespace {

template <class AI>
DebugAgentView MakeView(const AI& ai) {
  DebugAgentView v;
  const AIDebugDraw d = ai.DebugDraw();
  if (ai.character) {
    v.name = ai.character->gameObject()->name();
    v.position = d.position;
  } else {
    v.name = ai.gameObject()->name();
    v.position = ai.transform().position();
  }
  v.heading = d.heading;
  v.followingPath = d.followingPath;
  v.corner = d.corner;
  if (d.followingPath) {
    const auto& corners = ai.path->corners;
    // Corners already passed are dropped: with five corners and pathInd 2, the view gets corners
    // 2, 3 and 4. This needs pathInd no greater than the number of corners.
    v.path.assign(corners.begin() + ai.pathInd, corners.end());
  }
  v.task = AI::TaskName(ai.task);
  return v;
}

}  // namespace

std::vector<DebugAgentView> CollectDebugAgents(const Scene& scene) {
  std::vector<DebugAgentView> out;
  const TypeInfo* kidType = &TypeOf<AIKid>();
  const TypeInfo* maniacType = &TypeOf<AIManiac>();
  scene.ForEachObject([&](GameObject& go) {
    if (!go.IsAlive() || !go.activeInHierarchy()) return;
    for (Behaviour* b : go.components()) {
      if (!b || !b->IsAlive()) continue;
      // Type descriptors are compared by address, which is what makes the unchecked cast below
      // valid.
      if (b->type() == kidType) {
        const auto& kid = *static_cast<const AIKid*>(b);
        DebugAgentView v = MakeView(kid);
        v.info = {kid.info, kid.info2, kid.info3};
        out.push_back(std::move(v));
      } else if (b->type() == maniacType) {
        const auto& maniac = *static_cast<const AIManiac*>(b);
        DebugAgentView v = MakeView(maniac);
        v.info = {maniac.info, maniac.info2};
        out.push_back(std::move(v));
      }
    }
  });
  return out;
}

}  // namespace fb

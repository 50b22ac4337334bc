#pragma once
// The match scene: a maniac, four computer kids, the player's own kid (inactive until it takes a
// computer kid's place), four one-point kid zones, one generator, two exits, a follow camera and
// the HUD with its result panel.
#include <string>

#include "engine/core/GameObject.h"
#include "engine/ui/Text.h"
#include "game/control/CameraFollow.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "game/objectives/Goal.h"
#include "game/ui/UIManager.h"
#include "tests/support/SceneTestContext.h"

namespace fbtest {

struct MatchFixture {
  explicit MatchFixture(float dt = 1.0f / 60.0f) : ctx(dt) {
    ctx.LoadFixture("game/core/match_scene.json");
    ctx.Step(1);
    gc = ctx.Get<fb::GameController>("Game");
    maniac = ctx.Get<fb::Character>("Maniac");
    me = ctx.Get<fb::Character>("Me");
    for (int i = 0; i < 4; ++i) kids[i] = ctx.Get<fb::Character>("Kid" + std::to_string(i + 1));
  }
  std::string Text(const char* name) { return ctx.Get<fb::Text>(name)->text; }
  fb::Goal* Exit(int i) { return ctx.Get<fb::Goal>("Exit" + std::to_string(i)); }

  SceneTestContext ctx;
  fb::GameController* gc = nullptr;
  fb::Character* maniac = nullptr;
  fb::Character* me = nullptr;
  fb::Character* kids[4] = {};
};

}  // namespace fbtest

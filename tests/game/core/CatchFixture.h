#pragma once
// The catch scene: a maniac at the origin, two kids far away (KidA with a ring, a rigid body,
// colliders and an agent; KidB with a ring only) and two cages, with the match running.
#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"
#include "game/core/Cage.h"
#include "game/core/CageController.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "game/core/Maniac.h"
#include "tests/support/SceneTestContext.h"

namespace fbtest {

struct CatchFixture {
  explicit CatchFixture(float dt = 1.0f / 60.0f) : ctx(dt) {
    ctx.LoadFixture("game/core/catch_scene.json");
    ctx.Step(1);  // everything starts
    gc = ctx.Get<fb::GameController>("Game");
    maniac = ctx.Get<fb::Maniac>("Maniac");
    maniacCh = ctx.Get<fb::Character>("Maniac");
    kidA = ctx.Get<fb::Character>("KidA");
    kidB = ctx.Get<fb::Character>("KidB");
    ringA = ctx.Get<fb::Image>("RingA");
    ringB = ctx.Get<fb::Image>("RingB");
    cages = ctx.Get<fb::CageController>("Cages");
    gc->gameStarted = true;
  }
  void Place(fb::Character* ch, const glm::vec3& p) { ch->transform().SetPosition(p); }
  // Frames until the kid is caught (or `limit` frames pass); returns the frames run.
  int StepUntilCaught(fb::Character* kid, int limit = 600) {
    int n = 0;
    while (!kid->IsDead() && n < limit) {
      ctx.Step(1);
      ++n;
    }
    return n;
  }

  SceneTestContext ctx;
  fb::GameController* gc = nullptr;
  fb::Maniac* maniac = nullptr;
  fb::Character* maniacCh = nullptr;
  fb::Character* kidA = nullptr;
  fb::Character* kidB = nullptr;
  fb::Image* ringA = nullptr;
  fb::Image* ringB = nullptr;
  fb::CageController* cages = nullptr;
};

}  // namespace fbtest

/*
 * Links generators, controller and exit in one scene: each repair raises the controller's count,
 * the fourth activates the exit, and kids can then escape through it. Kids are moved by setting
 * positions, so no walking is involved, and time advances in steps of 0.05 s. Both tests must
 * finish all four repairs before the exit responds.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "game/core/GeneratorController.h"
#include "game/objectives/Generator.h"
#include "game/objectives/Goal.h"
#include "tests/support/SceneTestContext.h"

namespace {

// Four generators of one unit each, one exit, four kids; the first kid is the player's.
struct FlowFixture {
  FlowFixture() : ctx(0.05f) {
    ctx.LoadFixture("game/objectives/match_flow_scene.json");
    ctx.Step(1);
    gc = ctx.Get<fb::GameController>("Game");
    goal = ctx.Get<fb::Goal>("Exit");
    for (int i = 0; i < 4; ++i) {
      kids[i] = ctx.Get<fb::Character>("Kid" + std::to_string(i + 1));
      gens[i] = ctx.Get<fb::Generator>("Gen" + std::to_string(i + 1));
    }
    // Marks the match as running without going through StartGame, so a later false means that the
    // match ended.
    gc->gameStarted = true;
  }
  void SendTo(int kid, const fb::Generator* g) {
    kids[kid]->transform().SetPosition(g->transform().position());
  }

  fbtest::SceneTestContext ctx;
  fb::GameController* gc = nullptr;
  fb::Goal* goal = nullptr;
  fb::Character* kids[4] = {};
  fb::Generator* gens[4] = {};
};

TEST(MatchFlow, four_repairs_open_the_exits) {
  FlowFixture f;
  const auto& list = fb::GeneratorController::instance->generatorsList;
  ASSERT_EQ(list.size(), 4u);
  // The generators' indices must follow the order of their names.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(f.gens[i]->index, i);

  for (int i = 0; i < 3; ++i) f.SendTo(i, f.gens[i]);
  // One unit takes a lone kid 1 s, so 1.1 s leaves two frames to spare.
  f.ctx.Simulate(1.1f);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(f.gens[i]->repaired());
  EXPECT_EQ(f.gc->numRepaired, 3);
  // Three repairs of four must leave the exit dormant.
  EXPECT_FALSE(f.goal->active);
  // The number logged is the generator's index, so 2 is the third one.
  EXPECT_EQ(f.ctx.log->CountPrefix("Repaired 2 "), 1u);

  f.SendTo(3, f.gens[3]);
  f.ctx.Simulate(1.1f);
  EXPECT_EQ(f.gc->numRepaired, 4);
  EXPECT_TRUE(f.goal->active);
  EXPECT_TRUE(f.ctx.Find("Block")->activeSelf());
  EXPECT_TRUE(f.ctx.Find("Ring")->activeSelf());
  EXPECT_EQ(f.ctx.log->Count("Here False"), 1u);
  EXPECT_EQ(f.ctx.log->CountPrefix("Repaired True"), 4u);
}

TEST(MatchFlow, kids_escape_through_the_open_exit) {
  FlowFixture f;
  for (int i = 0; i < 4; ++i) f.SendTo(i, f.gens[i]);
  f.ctx.Simulate(1.1f);
  ASSERT_TRUE(f.goal->active);
  const float before = f.kids[1]->score();
  // The tolerance covers one extra frame of points, 0.05 s * 10 = 0.5.
  EXPECT_NEAR(before, 10.0f, 0.6f);  // 10 points per second of repair

  // A computer kid walks through the gate: it escapes, the match goes on.
  f.kids[1]->transform().SetPosition({23, 0, 0.2f});
  f.ctx.Step(1);
  EXPECT_EQ(f.gc->numEscaped, 1);
  EXPECT_FLOAT_EQ(f.kids[1]->score(), before + 1500.0f);
  EXPECT_TRUE(f.gc->gameStarted);
  // The escape is counted at once, but the kid's removal from the scene is checked a frame later.
  f.ctx.Step(1);
  EXPECT_FALSE(f.gc->kids[1]);
  EXPECT_EQ(f.ctx.Find("Kid2"), nullptr);

  // The player's kid follows: that wins the match.
  f.kids[0]->transform().SetPosition({23, 0, 0});
  // The second escape adds to the first, and the player's ends the match where the computer kid's
  // did not.
  f.ctx.Step(1);
  EXPECT_EQ(f.gc->numEscaped, 2);
  EXPECT_TRUE(f.gc->gameOver);
  EXPECT_FALSE(f.gc->gameStarted);
  EXPECT_EQ(f.ctx.log->CountPrefix("Kid1 (Character) escaped "), 1u);
}

}  // namespace

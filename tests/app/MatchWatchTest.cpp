// What the window's sound and hints read of a match: the view of the real map, and the moments
// found between two views.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/headless/MatchWatch.h"
#include "engine/core/GameObject.h"
#include "engine/math/Math.h"
#include "engine/runtime/SceneManager.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "tests/support/SceneTestContext.h"

using fb::app::Compare;
using fb::app::MatchMoments;
using fb::app::MatchView;
using fb::app::Observe;

namespace {

MatchView Playing() {
  MatchView v;
  v.loaded = v.playing = true;
  v.clock = 10;
  return v;
}

struct MomentCase {
  const char* name;
  MatchView before, now;
  MatchMoments expected;
};

MomentCase Case(const char* name, void (*edit)(MatchView& before, MatchView& now), MatchMoments m) {
  MomentCase c{name, Playing(), Playing(), m};
  c.now.clock += 0.02f;
  edit(c.before, c.now);
  return c;
}

class MatchMomentsTest : public ::testing::TestWithParam<MomentCase> {};

}  // namespace

TEST_P(MatchMomentsTest, are_found_between_two_views) {
  const MomentCase& c = GetParam();
  MatchMoments m = Compare(c.before, c.now);
  EXPECT_EQ(m.started, c.expected.started);
  EXPECT_EQ(m.catchMade, c.expected.catchMade);
  EXPECT_EQ(m.released, c.expected.released);
  EXPECT_EQ(m.exitsOpened, c.expected.exitsOpened);
  EXPECT_EQ(m.won, c.expected.won);
  EXPECT_EQ(m.lost, c.expected.lost);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, MatchMomentsTest,
    ::testing::Values(
        Case("nothing", [](MatchView&, MatchView&) {}, {}),
        Case("start",
             [](MatchView& b, MatchView&) { b.playing = false, b.onMenu = true, b.clock = 0; },
             {.started = true}),
        Case("catch", [](MatchView&, MatchView& n) { n.caughtKids = 1; }, {.catchMade = true}),
        Case("release", [](MatchView& b, MatchView&) { b.caughtKids = 2; }, {.released = true}),
        Case("exits", [](MatchView&, MatchView& n) { n.exitsOpen = true; }, {.exitsOpened = true}),
        Case("win",
             [](MatchView&, MatchView& n) { n.playing = false, n.over = n.playerWon = true; },
             {.won = true}),
        Case("loss", [](MatchView&, MatchView& n) { n.playing = false, n.over = true; },
             {.lost = true}),
        // The restart loads the map anew: the old match's caught kids and open exits are no moment.
        Case("restart",
             [](MatchView& b, MatchView& n) {
               b.playing = false, b.over = b.exitsOpen = true, b.caughtKids = 2, n.playing = false,
               n.onMenu = true, n.clock = 0;
             },
             {}),
        Case("nothing loaded", [](MatchView&, MatchView& n) { n = MatchView{}; }, {})),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

// The buzz in the player's hand: the player's own kid caught, or a catch by the player's maniac;
// never another kid's catch seen from the kid side, and never a reload.
struct BuzzCase {
  const char* name;
  MomentCase views;
  bool buzz;
};

class BuzzTest : public ::testing::TestWithParam<BuzzCase> {};

TEST_P(BuzzTest, follows_the_players_own_catches) {
  const MomentCase& c = GetParam().views;
  EXPECT_EQ(fb::app::BuzzDue(c.before, c.now, Compare(c.before, c.now)), GetParam().buzz);
}

INSTANTIATE_TEST_SUITE_P(
    Buzz, BuzzTest,
    ::testing::Values(
        BuzzCase{
            "own_kid_caught",
            Case("", [](MatchView&, MatchView& n) { n.caughtKids = 1, n.playerCaged = true; }, {}),
            true},
        BuzzCase{"another_kid_caught",
                 Case("", [](MatchView&, MatchView& n) { n.caughtKids = 1; }, {}), false},
        BuzzCase{"another_kid_caught_while_caged",
                 Case("",
                      [](MatchView& b, MatchView& n) {
                        b.caughtKids = 1, b.playerCaged = n.playerCaged = true, n.caughtKids = 2;
                      },
                      {}),
                 false},
        BuzzCase{"maniac_catches",
                 Case("",
                      [](MatchView& b, MatchView& n) {
                        b.playerIsManiac = n.playerIsManiac = true, n.caughtKids = 1;
                      },
                      {}),
                 true},
        BuzzCase{"maniac_kid_released",
                 Case("",
                      [](MatchView& b, MatchView& n) {
                        b.playerIsManiac = n.playerIsManiac = true, b.caughtKids = 1;
                      },
                      {}),
                 false},
        BuzzCase{"reload",
                 Case("",
                      [](MatchView& b, MatchView& n) {
                        b.playing = false, b.over = true, n.playing = false, n.onMenu = true,
                        n.clock = 0, n.caughtKids = 1, n.playerCaged = true;
                      },
                      {}),
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MatchWatchTest, reads_the_real_map_from_the_menu_into_a_kids_match) {
  fbtest::SceneTestContext ctx(1.0f / 60.0f, 3);
  EXPECT_FALSE(Observe().loaded);
  const std::string oldDirectory = fb::SceneManager::sceneDirectory();
  fb::SceneManager::SetSceneDirectory(std::string(FUSEBOX_ASSET_DIR) + "/scenes");
  ASSERT_TRUE(static_cast<bool>(fb::SceneManager::LoadImmediately("Game2")));
  fb::SceneManager::SetSceneDirectory(oldDirectory);
  ctx.Step(1);
  MatchView menu = Observe();
  EXPECT_TRUE(menu.loaded);
  EXPECT_TRUE(menu.onMenu);
  EXPECT_FALSE(menu.playing);
  EXPECT_TRUE(std::isinf(menu.dangerDistance));

  fb::GameController* gc = fb::GameController::instance.get();
  gc->StartGame(false);
  ctx.Step(2);
  MatchView v = Observe();
  EXPECT_TRUE(v.playing);
  EXPECT_FALSE(v.onMenu);
  EXPECT_FALSE(v.playerIsManiac);
  EXPECT_TRUE(Compare(menu, v).started);
  const float d =
      fb::math::Distance(gc->maniac->transform().position(), gc->player->transform().position());
  EXPECT_NEAR(v.dangerDistance, d, 1e-4f);
  EXPECT_FALSE(v.exitsOpen);

  // A caught player's kid is out of danger and counts as caught.
  gc->player->SetIsDead(true);
  MatchView caught = Observe();
  EXPECT_TRUE(caught.playerCaged);
  EXPECT_EQ(caught.caughtKids, 1);
  EXPECT_TRUE(std::isinf(caught.dangerDistance));
  EXPECT_TRUE(Compare(v, caught).catchMade);
}

TEST(MatchWatchTest, the_hunter_hears_the_nearest_free_kid) {
  fbtest::SceneTestContext ctx(1.0f / 60.0f, 5);
  const std::string oldDirectory = fb::SceneManager::sceneDirectory();
  fb::SceneManager::SetSceneDirectory(std::string(FUSEBOX_ASSET_DIR) + "/scenes");
  ASSERT_TRUE(static_cast<bool>(fb::SceneManager::LoadImmediately("Game2")));
  fb::SceneManager::SetSceneDirectory(oldDirectory);
  ctx.Step(1);
  fb::GameController* gc = fb::GameController::instance.get();
  gc->StartGame(true);
  ctx.Step(2);
  MatchView v = Observe();
  ASSERT_TRUE(v.playing);
  EXPECT_TRUE(v.playerIsManiac);
  float nearest = INFINITY;
  fb::Character* nearestKid = nullptr;
  for (const auto& kid : gc->kids)
    if (kid) {
      const float d =
          fb::math::Distance(kid->transform().position(), gc->maniac->transform().position());
      if (d < nearest) nearest = d, nearestKid = kid.get();
    }
  ASSERT_NE(nearestKid, nullptr);
  EXPECT_NEAR(v.dangerDistance, nearest, 1e-4f);
  nearestKid->SetIsDead(true);  // a caught kid is no longer heard
  EXPECT_GT(Observe().dangerDistance, nearest);
}

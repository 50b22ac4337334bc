/*
 * Takes one exit from dormant through activated to opened, and checks who counts as waiting, who
 * is paid and who escapes. The exit stands at the origin and its exit point 5 units along z, so a
 * kid's position decides which of the two ranges it is in. Tests call Activate first, then place
 * kids and step; the waiting kids fill openTimer, and when it reaches openTime the gate's Open
 * trigger fires and those kids are rewarded. The goal keeps two lists, entered for what came into
 * range and kids for those that count toward the opening, and several tests depend on the two
 * differing.
 */
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/ui/Image.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "game/objectives/Goal.h"
#include "game/objectives/GoalManager.h"
#include "tests/support/ParamName.h"
#include "tests/support/SceneTestContext.h"

namespace {

struct ExitFixture {
  explicit ExitFixture(float dt = 0.1f) : ctx(dt) {
    ctx.LoadFixture("game/objectives/exit_scene.json");
    ctx.Step(1);
    gc = ctx.Get<fb::GameController>("Game");
    goal = ctx.Get<fb::Goal>("Exit");
    kid1 = ctx.Get<fb::Character>("Kid1");
    kid2 = ctx.Get<fb::Character>("Kid2");
    kid3 = ctx.Get<fb::Character>("Kid3");
    ring = ctx.Get<fb::Image>("Ring");
    gate = ctx.Get<fb::Animator>("Gate");
  }
  void Place(fb::Character* c, const glm::vec3& p) { c->transform().SetPosition(p); }
  // Compares identity, not name or position, so it tells whether this very character is in the
  // goal's waiting list.
  bool Counting(fb::Character* c) const {
    for (const auto& k : goal->kids)
      if (k == c) return true;
    return false;
  }
  // A negative trigger time means the gate has not been triggered yet; zero would already count as
  // opened.
  bool Opened() const { return gate->LastTriggerTime(fb::Animator::StringToHash("Open")) >= 0; }

  fbtest::SceneTestContext ctx;
  fb::GameController* gc = nullptr;
  fb::Goal* goal = nullptr;
  fb::Character* kid1 = nullptr;
  fb::Character* kid2 = nullptr;
  fb::Character* kid3 = nullptr;
  fb::Image* ring = nullptr;
  fb::Animator* gate = nullptr;
};

// One kid stands on the exit and another on the exit point, so both ranges are tried before
// activation.
TEST(Goal, registry_and_dormant_exit_does_nothing) {
  ExitFixture f;
  EXPECT_TRUE(fb::GoalManager::instance == f.ctx.Get<fb::GoalManager>("Goals"));
  f.Place(f.kid1, {0, 0, 0});
  f.Place(f.kid2, {0, 0, 5});
  f.ctx.Step(3);
  EXPECT_TRUE(f.goal->kids.empty());
  EXPECT_EQ(f.gc->numEscaped, 0);
  EXPECT_FALSE(f.ring->gameObject()->activeSelf());
}

TEST(Goal, activate_shows_block_and_ring_every_time) {
  ExitFixture f;
  f.goal->Activate();
  EXPECT_TRUE(f.goal->active);
  EXPECT_TRUE(f.ctx.Find("Block")->activeSelf());
  EXPECT_TRUE(f.ring->gameObject()->activeSelf());
  f.ctx.Step(1);
  EXPECT_FLOAT_EQ(f.ring->fillAmount, 1.0f);
  // Both objects are hidden by hand to prove that a second Activate shows them again, even though
  // the exit is already active.
  f.ctx.Find("Block")->SetActive(false);
  f.ring->gameObject()->SetActive(false);
  f.goal->Activate();
  EXPECT_TRUE(f.ctx.Find("Block")->activeSelf());
  EXPECT_TRUE(f.ring->gameObject()->activeSelf());
  EXPECT_EQ(f.goal->openTimer, 0.0f);
}

// Ranges, both inclusive: 1.2 from the exit waits at it, 0.4 from the exit point escapes.
struct ExitRangeRow {
  const char* name;
  glm::vec3 position;
  bool waiting;
  bool escaped;
};

class ExitRange : public ::testing::TestWithParam<ExitRangeRow> {};

TEST_P(ExitRange, waits_or_escapes) {
  const ExitRangeRow& row = GetParam();
  ExitFixture f;
  f.goal->Activate();
  f.Place(f.kid1, row.position);
  f.ctx.Step(1);
  EXPECT_EQ(f.Counting(f.kid1), row.waiting);
  EXPECT_EQ(f.gc->numEscaped, row.escaped ? 1 : 0);
  // The escape is counted in the first step, but the controller's reference to the kid is checked
  // one step later. For rows without an escape it must still be set.
  f.ctx.Step(1);
  EXPECT_EQ(static_cast<bool>(f.gc->kids[0]), !row.escaped);
}

// The exit point is 5 from the exit, far beyond 1.2, so no row here can both wait and escape.
INSTANTIATE_TEST_SUITE_P(
    Edges, ExitRange,
    ::testing::Values(ExitRangeRow{"AtExitRange", {1.2f, 0, 0}, true, false},
                      ExitRangeRow{"BeyondExitRange", {1.2001f, 0, 0}, false, false},
                      ExitRangeRow{"AtExitPointRange", {0.4f, 0, 5}, false, true},
                      ExitRangeRow{"BeyondExitPointRange", {0.4001f, 0, 5}, false, false}),
    fbtest::ParamName());

TEST(Goal, opening_time_adds_up_over_visits) {
  ExitFixture f;
  f.goal->Activate();
  f.Place(f.kid1, {0.5f, 0, 0});
  f.ctx.Simulate(3.0f);
  EXPECT_NEAR(f.goal->openTimer, 3.0f, 1e-4f);
  // The ring shows the time left: 1 - 3 / 5 = 0.4 with an opening time of 5 s.
  EXPECT_NEAR(f.ring->fillAmount, 0.4f, 1e-4f);
  f.Place(f.kid1, {10, 0, 0});
  f.ctx.Step(1);
  EXPECT_FALSE(f.ring->gameObject()->activeSelf()) << "hidden when the last kid leaves";
  f.ctx.Simulate(1.0f);
  EXPECT_NEAR(f.goal->openTimer, 3.0f, 1e-4f) << "never runs down while nobody waits";

  f.Place(f.kid2, {-0.5f, 0, 0});
  // The 3 s from kid1 carry over to kid2: 3 + 1.9 = 4.9 s is just short of the 5 s, and 0.2 s more
  // passes it.
  f.ctx.Simulate(1.9f);
  EXPECT_FALSE(f.Opened());
  f.ctx.Simulate(0.2f);
  EXPECT_TRUE(f.Opened());
  EXPECT_GE(f.goal->openTimer, f.goal->openTime);
  EXPECT_FLOAT_EQ(f.kid2->score(), 150.0f);
  EXPECT_FLOAT_EQ(f.kid1->score(), 0.0f) << "only the kids waiting at the opening earn";
  f.ctx.Step(5);
  EXPECT_FLOAT_EQ(f.kid2->score(), 150.0f) << "once";
}

// Both kids must go in a single pass. A removal loop that skipped the entry after an erased one
// would leave a kid listed and the ring showing for another frame.
TEST(Goal, two_kids_leaving_together_hide_the_ring_in_that_frame) {
  ExitFixture f;
  f.goal->Activate();
  f.Place(f.kid1, {0.5f, 0, 0});
  f.Place(f.kid2, {-0.5f, 0, 0});
  f.ctx.Step(2);
  ASSERT_EQ(f.goal->kids.size(), 2u);
  f.Place(f.kid1, {10, 0, 0});
  f.Place(f.kid2, {-10, 0, 0});
  f.ctx.Step(1);
  EXPECT_TRUE(f.goal->kids.empty());
  EXPECT_TRUE(f.goal->entered.empty());
  EXPECT_FALSE(f.ring->gameObject()->activeSelf());
}

TEST(Goal, kid_arriving_after_opening_shows_ring_but_earns_nothing) {
  ExitFixture f;
  f.goal->Activate();
  f.Place(f.kid1, {0.5f, 0, 0});
  // Longer than the 5 s opening time, so the gate is open before kid2 arrives.
  f.ctx.Simulate(5.2f);
  ASSERT_TRUE(f.Opened());
  f.Place(f.kid1, {10, 0, 0});
  f.ctx.Step(1);
  ASSERT_FALSE(f.ring->gameObject()->activeSelf());
  f.Place(f.kid2, {0.5f, 0, 0});
  f.ctx.Step(2);
  EXPECT_TRUE(f.ring->gameObject()->activeSelf());
  // After the opening an arrival still switches the ring on but is not added to the waiting kids,
  // so there is nothing to reward.
  EXPECT_FALSE(f.Counting(f.kid2));
  EXPECT_FLOAT_EQ(f.kid2->score(), 0.0f);
}

TEST(Goal, non_kid_is_recorded_but_ignored) {
  ExitFixture f;
  f.goal->Activate();
  // Activate has just shown the ring, so it is hidden first; otherwise the check below could not
  // tell whether OnEnter showed it.
  f.ring->gameObject()->SetActive(false);
  fb::GameObject* stranger = f.ctx.Find("Stranger");
  f.goal->OnEnter(stranger);
  EXPECT_EQ(f.goal->entered.size(), 1u);
  EXPECT_TRUE(f.goal->kids.empty());
  EXPECT_FALSE(f.ring->gameObject()->activeSelf());
  // Entering twice must not add a second record of the same object.
  f.goal->OnEnter(stranger);
  EXPECT_EQ(f.goal->entered.size(), 1u);
}

TEST(Goal, escaped_waiting_kid_keeps_the_opening_running) {
  ExitFixture f;
  f.goal->Activate();
  f.Place(f.kid1, {0.5f, 0, 0});
  f.ctx.Simulate(1.0f);
  // An exit point inside the waiting range: the kid escapes while still counted.
  f.ctx.Find("ExitPoint")->transform().SetPosition({0, 0, 1});
  f.Place(f.kid1, {0, 0, 1});
  f.ctx.Step(2);
  EXPECT_FALSE(f.gc->kids[0]);
  EXPECT_TRUE(f.goal->entered.empty()) << "dropped without leaving";
  EXPECT_EQ(f.goal->kids.size(), 1u);
  // The entry left in kids keeps the timer going: 1.0 + 0.2 + 4.1 = 5.3 s passes the opening time
  // with nobody standing there. The score is then 1500 for the escape plus 150 for the opening.
  f.ctx.Simulate(4.1f);
  EXPECT_TRUE(f.Opened());
  EXPECT_FLOAT_EQ(f.kid1->score(), 1500.0f + 150.0f);
}

TEST(Goal, player_reaching_exit_point_wins) {
  ExitFixture f;
  // Set by hand because no match is started here; it lets the check below see the win switch it
  // off.
  f.gc->gameStarted = true;
  f.goal->Activate();
  // The player's kid stands 0.2 past the exit point, inside its 0.4 range.
  f.Place(f.kid3, {0, 0, 5.2f});
  f.ctx.Step(1);
  EXPECT_TRUE(f.gc->gameOver);
  EXPECT_FALSE(f.gc->gameStarted);
  EXPECT_EQ(f.gc->numEscaped, 1);
}

}  // namespace

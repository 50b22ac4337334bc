/*
 * Checks how many children of one object are switched on per frame for a given delay, and when.
 * The table test feeds delay and frame time straight to the batch calculation. The scene tests
 * build JSON text, load it into a fresh context, step frames and count the children whose own flag
 * is on. The first step hides the children, so expected counts run one frame behind the number of
 * steps.
 */
#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Transform.h"
#include "engine/random/Random.h"
#include "game/scenery/DealyedActivation.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fb::DealyedActivation;
using fbtest::SceneTestContext;

// Batch size: 200 x (delay / frame time rounded, halves to even), never below 1.
struct BatchRow {
  float delay, frameTime;
  // Capped at INT_MAX, as when 0.5 / 0 gives infinity.
  int iterations;
  const char* why;
};

class DealyedActivationBatch : public ::testing::TestWithParam<BatchRow> {};

TEST_P(DealyedActivationBatch, batch_size) {
  const BatchRow& r = GetParam();
  EXPECT_EQ(DealyedActivation::Iterations(r.delay, r.frameTime), r.iterations) << r.why;
}

INSTANTIATE_TEST_SUITE_P(
    Edges, DealyedActivationBatch,
    ::testing::Values(BatchRow{0.0f, 1.0f / 60.0f, 1, "no delay: one child per frame"},
                      BatchRow{0.004f, 1.0f / 60.0f, 1, "below half a frame rounds to 0, then 1"},
                      BatchRow{0.01f, 1.0f / 60.0f, 200, "above half a frame rounds to 1"},
                      BatchRow{0.5f, 1.0f / 60.0f, 6000, "30 frames"},
                      BatchRow{0.625f, 0.25f, 400, "exactly 2.5 goes to the even 2"},
                      BatchRow{0.875f, 0.25f, 800, "exactly 3.5 goes to the even 4"},
                      // In float 0.025 / 0.01 is exactly 2.5; a double quotient would round up.
                      BatchRow{0.025f, 0.01f, 400, "a float quotient of 2.5 goes to the even 2"},
                      BatchRow{-1.0f, 1.0f / 60.0f, 1,
                               "a negative delay still switches children on"},
                      BatchRow{0.5f, 0.0f, INT_MAX, "a zero frame time takes everything at once"},
                      BatchRow{0.0f, 0.0f, 1, "0 / 0 counts as no delay"}));

// Children are named C0, C1 and so on, with a comma before each but the first. None carries an
// "active" entry, so a hidden child was hidden by the component and not by the scene text.
std::string Group(float delay, int children) {
  std::string kids;
  for (int i = 0; i < children; ++i)
    kids += std::string(i ? "," : "") + R"({"name": "C)" + std::to_string(i) + "\"}";
  return R"({"objects": [{"name": "Group", "components": [{"type": "DealyedActivation", "delay": )" +
         std::to_string(delay) + "}], \"children\": [" + kids + "]}]}";
}

// Counts each child's own flag, so the result does not depend on whether Group itself is active.
// Group must exist, since the result of Find is used unchecked.
int ActiveChildren(SceneTestContext& ctx) {
  int n = 0;
  for (fb::Transform* c : ctx.Find("Group")->transform().children())
    n += c->gameObject()->activeSelf() ? 1 : 0;
  return n;
}

TEST(DealyedActivation, zero_delay_switches_one_child_on_per_frame_and_reseeds_each_time) {
  SceneTestContext ctx(1.0f / 60.0f, 100);
  ASSERT_TRUE(ctx.LoadText(Group(0.0f, 4)));
  ctx.Step(1);  // start: all hidden, waiting one frame
  EXPECT_EQ(ActiveChildren(ctx), 0);
  for (int frame = 1; frame <= 4; ++frame) {
    ctx.Step(1);
    EXPECT_EQ(ActiveChildren(ctx), frame);
    // The context starts from seed 100, so the second child's frame must leave seed 102.
    EXPECT_EQ(fb::Random::seed(), 100 + frame);
  }
  // With the last child on, the list is empty and the sequence has ended in that same frame.
  EXPECT_TRUE(ctx.Get<DealyedActivation>("Group")->childs.empty());
  EXPECT_EQ(ctx.scene().sequenceCount(), 0u);
}

TEST(DealyedActivation, half_second_at_sixty_hertz_brings_everything_on_together) {
  SceneTestContext ctx(1.0f / 60.0f);
  ASSERT_TRUE(ctx.LoadText(Group(0.5f, 12)));
  // 0.45 s is just short of the delay and the next 0.1 s passes it. The batch of 6000 far exceeds
  // the 12 children, so no partial count is expected.
  ctx.Simulate(0.45f);
  EXPECT_EQ(ActiveChildren(ctx), 0);
  ctx.Simulate(0.1f);
  EXPECT_EQ(ActiveChildren(ctx), 12);
}

TEST(DealyedActivation, without_children_the_run_ends_at_once) {
  SceneTestContext ctx;
  // The 5 s delay would keep the sequence alive after one step if it were waited for with nothing
  // to switch on.
  ASSERT_TRUE(ctx.LoadText(Group(5.0f, 0)));
  ctx.Step(1);
  EXPECT_EQ(ctx.scene().sequenceCount(), 0u);
}

TEST(DealyedActivation, deactivated_owner_leaves_the_rest_hidden) {
  SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadText(Group(0.0f, 5)));
  ctx.Step(3);  // two children on
  ctx.Find("Group")->SetActive(false);
  ctx.Find("Group")->SetActive(true);
  // Five frames would be enough for the three remaining children, so a count of 2 shows that
  // reactivating the owner does not resume the run.
  ctx.Step(5);
  EXPECT_EQ(ActiveChildren(ctx), 2);
}

TEST(DealyedActivation, children_added_after_start_are_left_alone) {
  SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadText(Group(0.0f, 2)));
  ctx.Step(1);
  fb::GameObject* late = ctx.scene().CreateGameObject("Late", &ctx.Find("Group")->transform());
  // Hidden by hand after the first step has taken the list. The count of 2 below includes this
  // child among those examined, so it must come from the original two.
  late->SetActive(false);
  ctx.Step(4);
  EXPECT_FALSE(late->activeSelf());
  EXPECT_EQ(ActiveChildren(ctx), 2);
}

}  // namespace

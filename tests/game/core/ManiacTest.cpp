/*
 * Checks how the maniac picks and catches a kid. In each frame of a running match it targets the
 * nearest kid that is alive and active, adds up frame time while that kid is within reach, and
 * catches it once the sum reaches the touch time. The target, the touched kid, the timer and the
 * ring's fill change under different conditions, so the tests place kids by hand, step a frame and
 * check them separately. Leaving reach clears the timer but not the touched kid or the fill, while
 * a catch clears the touched kid.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/anim/Animator.h"
#include "engine/nav/NavAgent.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "tests/game/core/CatchFixture.h"
#include "tests/support/ParamName.h"

namespace {

using fbtest::CatchFixture;

// Touching distance: strictly less than 0.4 is timed, 0.4 resets the timer.
struct TouchRow {
  const char* name;
  float distance;
  bool timed;
};

class ManiacTouchDistance : public ::testing::TestWithParam<TouchRow> {};

// The first frame at 0.3 puts one frame time on the timer. The second frame then tells the cases
// apart: at 0.399 the timer holds two frame times, while at 0.4 it is back to 0.
TEST_P(ManiacTouchDistance, times_only_inside_range) {
  const TouchRow& row = GetParam();
  CatchFixture f;
  f.Place(f.kidA, {0.3f, 0, 0});
  f.ctx.Step(1);
  ASSERT_GT(f.maniac->kidTouchTimer, 0.0f);
  f.Place(f.kidA, {row.distance, 0, 0});
  f.ctx.Step(1);
  if (row.timed)
    EXPECT_NEAR(f.maniac->kidTouchTimer, 2 * f.ctx.dt(), 1e-6f);
  else
    EXPECT_EQ(f.maniac->kidTouchTimer, 0.0f);
  EXPECT_TRUE(f.maniac->touchedKid == f.kidA);  // moving off never forgets the touched kid
}

INSTANTIATE_TEST_SUITE_P(Edges, ManiacTouchDistance,
                         ::testing::Values(TouchRow{"Inside", 0.399f, true},
                                           TouchRow{"Exactly", 0.4f, false},
                                           TouchRow{"Beyond", 1.0f, false}),
                         fbtest::ParamName());

// Touch time: the kid is caught in the frame in which the summed frame times reach 0.2.
struct TouchTimeRow {
  const char* name;
  float dt;
  // Counted from 1, the first frame with the kid in reach. At 0.06 per frame the sum is 0.18 after
  // three frames and 0.24 after four, so the catch falls in frame 4.
  int catchFrame;
};

class ManiacTouchTime : public ::testing::TestWithParam<TouchTimeRow> {};

TEST_P(ManiacTouchTime, catches_when_time_reached) {
  const TouchTimeRow& row = GetParam();
  CatchFixture f(row.dt);
  f.Place(f.kidA, {0.2f, 0, 0});
  for (int frame = 1; frame < row.catchFrame; ++frame) {
    f.ctx.Step(1);
    EXPECT_FALSE(f.kidA->IsDead()) << "frame " << frame;
  }
  f.ctx.Step(1);
  EXPECT_TRUE(f.kidA->IsDead());
  EXPECT_FALSE(f.maniac->touchedKid);
  // The ring is full in the frame of the catch: it shows the share of the touch time.
  EXPECT_FLOAT_EQ(f.ringA->fillAmount, f.maniac->kidTouchTimer / fb::Maniac::kTouchTime);
  // The fill is not cut at 1: a single frame of 0.25 gives 0.25 / 0.2 = 1.25. The timer also keeps
  // its value in the frame of the catch, or the comparison above would fail.
  EXPECT_GE(f.ringA->fillAmount, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Edges, ManiacTouchTime,
                         ::testing::Values(TouchTimeRow{"TwoFramesOfTenth", 0.1f, 2},
                                           TouchTimeRow{"OneFrameOfFifth", 0.2f, 1},
                                           TouchTimeRow{"OneLongFrame", 0.25f, 1},
                                           TouchTimeRow{"FourFramesOf0_06", 0.06f, 4}),
                         fbtest::ParamName());

TEST(Maniac, ring_shows_share_of_touch_time) {
  CatchFixture f(0.05f);
  f.Place(f.kidA, {0.2f, 0, 0});
  f.ctx.Step(1);
  EXPECT_NEAR(f.ringA->fillAmount, 0.25f, 1e-5f);
  f.ctx.Step(1);
  EXPECT_NEAR(f.ringA->fillAmount, 0.5f, 1e-5f);
  // Moving off zeroes the timer but the ring keeps its last fill.
  f.Place(f.kidA, {3, 0, 0});
  f.ctx.Step(1);
  EXPECT_EQ(f.maniac->kidTouchTimer, 0.0f);
  EXPECT_NEAR(f.ringA->fillAmount, 0.5f, 1e-5f);
  // Touching again restarts from 0 and overwrites the fill.
  f.Place(f.kidA, {0.2f, 0, 0});
  f.ctx.Step(1);
  EXPECT_NEAR(f.ringA->fillAmount, 0.25f, 1e-5f);
}

// Both kids are exactly 2 away and kidA wins, so a later kid must be strictly nearer to take over.
// At 1.99 kidB does so in the very next frame, since the target is chosen anew and not held.
TEST(Maniac, equal_distance_targets_earlier_kid) {
  CatchFixture f;
  f.Place(f.kidA, {0, 0, 2});
  f.Place(f.kidB, {0, 0, -2});
  f.ctx.Step(1);
  EXPECT_TRUE(f.maniac->targetKid == f.kidA);
  f.Place(f.kidB, {0, 0, -1.99f});
  f.ctx.Step(1);
  EXPECT_TRUE(f.maniac->targetKid == f.kidB);
}

TEST(Maniac, new_nearest_kid_inside_range_restarts_timer_on_it) {
  CatchFixture f(0.05f);
  f.Place(f.kidA, {0.3f, 0, 0});
  f.ctx.Step(2);
  ASSERT_NEAR(f.ringA->fillAmount, 0.5f, 1e-5f);
  // kidB at 0.1 is nearer than kidA at 0.3. Its timer starts from 0 and gets only this frame's
  // 0.05, a fill of 0.25; time carried over from kidA would have made it 0.15, a fill of 0.75.
  f.Place(f.kidB, {-0.1f, 0, 0});
  f.ctx.Step(1);
  EXPECT_TRUE(f.maniac->touchedKid == f.kidB);
  EXPECT_NEAR(f.maniac->kidTouchTimer, 0.05f, 1e-6f);
  EXPECT_NEAR(f.ringB->fillAmount, 0.25f, 1e-5f);
  EXPECT_NEAR(f.ringA->fillAmount, 0.5f, 1e-5f);
}

TEST(Maniac, new_nearest_kid_outside_range_zeroes_timer_but_keeps_touched_kid) {
  CatchFixture f(0.05f);
  f.Place(f.kidA, {0.3f, 0, 0});
  f.ctx.Step(2);
  f.Place(f.kidA, {3, 0, 0});
  // kidB at 2 becomes the target but is out of reach, and only a kid within reach replaces the
  // touched one. Code that reads the touched kid must therefore not assume that it is the current
  // target.
  f.Place(f.kidB, {-2, 0, 0});
  f.ctx.Step(1);
  EXPECT_TRUE(f.maniac->targetKid == f.kidB);
  EXPECT_TRUE(f.maniac->touchedKid == f.kidA);
  EXPECT_EQ(f.maniac->kidTouchTimer, 0.0f);
  EXPECT_NEAR(f.ringA->fillAmount, 0.5f, 1e-5f);
}

TEST(Maniac, no_catch_while_match_not_running) {
  CatchFixture f;
  f.gc->gameStarted = false;
  f.Place(f.kidA, {0.1f, 0, 0});
  // One second is five times the touch time. The empty target shows that the search itself is
  // skipped, not only the catch.
  f.ctx.Simulate(1.0f);
  EXPECT_FALSE(f.kidA->IsDead());
  EXPECT_FALSE(f.maniac->targetKid);
}

TEST(Maniac, dead_inactive_and_absent_kids_are_never_targets) {
  CatchFixture f;
  f.Place(f.kidA, {0.1f, 0, 0});
  f.Place(f.kidB, {3, 0, 0});
  // The dead kid is much nearer, 0.1 against 3, so choosing kidB proves that it was passed over.
  f.kidA->SetIsDead(true);
  f.ctx.Step(1);
  EXPECT_TRUE(f.maniac->targetKid == f.kidB);

  f.kidB->gameObject()->SetActive(false);
  f.ctx.Step(1);
  EXPECT_FALSE(f.maniac->targetKid);

  // Alive again, so only its destruction can rule it out. The object goes at the end of the first
  // frame, and the second frame is the one that meets the absent entry.
  f.kidA->SetIsDead(false);
  fb::Destroy(f.kidA->gameObject());
  f.ctx.Step(2);
  EXPECT_FALSE(f.maniac->targetKid);
}

TEST(Maniac, catch_takes_kid_out_of_play_before_handlers_run) {
  CatchFixture f;
  f.Place(f.kidA, {0.1f, 0, 0});
  bool checked = false;
  // These checks run inside the event, so they fix what a handler may rely on: the kid is already
  // dead, the catch is logged, and the hit animation is triggered with its layer at full weight.
  f.maniac->onKidCatched.Add(&checked, [&](fb::Character* kid) {
    checked = true;
    EXPECT_EQ(kid, f.kidA);
    EXPECT_TRUE(kid->IsDead());
    EXPECT_TRUE(f.ctx.log->Contains("Catch"));
    fb::Animator* anim = f.maniacCh->animator.get();
    EXPECT_GE(anim->LastTriggerTime(f.maniac->hitAnimation), 0.0f);
    EXPECT_FLOAT_EQ(anim->GetLayerWeight(anim->GetLayerIndex("Hit")), 1.0f);
  });
  f.StepUntilCaught(f.kidA);
  // If the handler had not run, the checks inside it would have been skipped without a failure.
  ASSERT_TRUE(checked);
  std::vector<fb::Collider*> colliders;
  f.kidA->gameObject()->GetComponentsInChildren<fb::Collider>(colliders, true);
  ASSERT_EQ(colliders.size(), 2u);
  for (fb::Collider* c : colliders) EXPECT_FALSE(c->enabled());
  EXPECT_FALSE(f.kidA->GetComponent<fb::NavAgent>()->enabled());
  EXPECT_TRUE(f.kidA->GetComponent<fb::RigidBody>()->isKinematic());
  EXPECT_EQ(f.ctx.log->Count("Catch"), 1u);
}

TEST(Maniac, kid_without_ring_or_body_is_caught_all_the_same) {
  CatchFixture f;
  fb::Destroy(f.ringB->gameObject());
  // The destroyed ring is gone only after this frame, so the kid is moved into reach afterwards
  // and the whole touch runs without a ring.
  f.ctx.Step(1);
  f.Place(f.kidB, {0.1f, 0, 0});
  f.StepUntilCaught(f.kidB);
  EXPECT_TRUE(f.kidB->IsDead());
  EXPECT_FALSE(f.maniac->filler);
}

}  // namespace

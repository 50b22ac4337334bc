/*
 * Tests a character on its own: how input becomes heading, velocity, run animation and trace
 * marks, and how being locked or caught blocks it. Most tests use a rig that is built and started
 * by one step, then call ApplyInput directly and check the effect without stepping again.
 * ApplyInput therefore works with the frame time left by that first step. Tests that need other
 * settings before the start, or a rigid body, build their own object.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/math/Math.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/time/Time.h"
#include "game/core/Character.h"
#include "tests/support/ParamName.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fb::Animator;
using fb::Character;

// A character with an animator and a trace system, built in code and started.
struct CharacterRig {
  // The context belongs to the test, which can thus choose the frame time. Animator and traces are
  // assigned before the step so that they are in place when the character starts.
  explicit CharacterRig(fbtest::SceneTestContext& ctx) {
    fb::Scene& scene = ctx.Empty();
    fb::GameObject* go = scene.CreateGameObject("Kid");
    animator = go->AddComponent<Animator>();
    traces = go->AddComponent<fb::ParticleSystem>();
    ch = go->AddComponent<Character>();
    ch->animator = animator;
    ch->tracesSystem = traces;
    ctx.Step(1);  // Start
  }
  bool RunFlag() const { return animator->GetBool(ch->runAnimation); }
  // Counts writes rather than changes, so a needless repeat of the same value would show up as
  // well.
  size_t RunWrites() const {
    size_t n = 0;
    for (const auto& r : animator->history())
      if (r.kind == Animator::Record::Bool && r.id == ch->runAnimation) ++n;
    return n;
  }
  Character* ch = nullptr;
  Animator* animator = nullptr;
  fb::ParticleSystem* traces = nullptr;
};

// Speed is set before the first step and changed after it. The animator keeps 1.5 both times, so
// the value is worked out at start and not refreshed later.
TEST(Character, animation_speed_follows_move_speed_once_at_start) {
  fbtest::SceneTestContext ctx;
  fb::Scene& scene = ctx.Empty();
  fb::GameObject* go = scene.CreateGameObject("Kid");
  auto* animator = go->AddComponent<Animator>();
  auto* ch = go->AddComponent<Character>();
  ch->animator = animator;
  ch->moveSpeed = 2.5f;
  ctx.Step(1);
  EXPECT_FLOAT_EQ(animator->speed(), 1.5f);
  ch->moveSpeed = 5.0f;
  ctx.Step(1);
  EXPECT_FLOAT_EQ(animator->speed(), 1.5f);
}

// Dead zone of ApplyInput: length 0.01 counts as input, anything shorter stops a running
// character and leaves a standing one untouched.
struct DeadZoneRow {
  const char* name;
  float length;
  bool runningBefore;
  bool runningAfter;
  size_t runWrites;  // writes of the "Run" flag in total
};

class CharacterDeadZone : public ::testing::TestWithParam<DeadZoneRow> {};

TEST_P(CharacterDeadZone, starts_stops_or_leaves_alone) {
  const DeadZoneRow& row = GetParam();
  fbtest::SceneTestContext ctx;
  CharacterRig rig(ctx);
  if (row.runningBefore) rig.ch->ApplyInput({1, 0, 0});
  rig.ch->ApplyInput({0, 0, row.length});
  EXPECT_EQ(rig.ch->isMoving, row.runningAfter);
  EXPECT_EQ(rig.RunFlag(), row.runningAfter);
  EXPECT_EQ(rig.RunWrites(), row.runWrites);
  // Input of length 0.01 still yields full moveSpeed: the length only decides whether to move, not
  // how fast.
  if (row.runningAfter)
    EXPECT_NEAR(glm::length(rig.ch->inputVelocity), rig.ch->moveSpeed, 1e-5f);
  else
    EXPECT_EQ(rig.ch->inputVelocity, glm::vec3(0.0f));
}

// Starting costs one write and stopping a second, so a running character that stops ends at 2. A
// standing one given 0.0099 ends at 0, since there is nothing to stop.
INSTANTIATE_TEST_SUITE_P(Edges, CharacterDeadZone,
                         ::testing::Values(DeadZoneRow{"AtZoneStanding", 0.01f, false, true, 1},
                                           DeadZoneRow{"BelowZoneStanding", 0.0099f, false, false,
                                                       0},
                                           DeadZoneRow{"BelowZoneRunning", 0.0099f, true, false, 2},
                                           DeadZoneRow{"ZeroRunning", 0.0f, true, false, 2}),
                         fbtest::ParamName());

// A locked character keeps its run flag, velocity and heading whatever the input, even zero input.
// A caught one is stopped by SetIsDead itself, and afterwards neither ApplyInput nor Move starts
// it again.
TEST(Character, locked_or_caught_ignores_input_without_stopping) {
  for (bool caught : {false, true}) {
    SCOPED_TRACE(caught ? "caught" : "locked");
    fbtest::SceneTestContext ctx;
    CharacterRig rig(ctx);
    rig.ch->ApplyInput({1, 0, 0});
    const glm::vec3 velocity = rig.ch->inputVelocity;
    if (caught) {
      // Caught stops once, then nothing moves it.
      rig.ch->SetIsDead(true);
      EXPECT_FALSE(rig.ch->isMoving);
      rig.ch->ApplyInput({0, 0, 1});
      EXPECT_FALSE(rig.ch->isMoving);
      EXPECT_EQ(rig.ch->inputVelocity, glm::vec3(0.0f));
      rig.ch->Move();
      EXPECT_FALSE(rig.ch->isMoving);
    } else {
      rig.ch->disableMovement = true;
      const glm::quat heading = rig.ch->transform().rotation();
      rig.ch->ApplyInput({0, 0, 0});  // not even a stop
      rig.ch->ApplyInput({0, 0, -1});
      EXPECT_TRUE(rig.ch->isMoving);
      EXPECT_EQ(rig.ch->inputVelocity, velocity);
      EXPECT_EQ(rig.ch->transform().rotation(), heading);
    }
  }
}

TEST(Character, death_clears_run_and_release_leaves_it_standing) {
  fbtest::SceneTestContext ctx;
  CharacterRig rig(ctx);
  rig.ch->ApplyInput({1, 0, 0});
  ASSERT_TRUE(rig.RunFlag());
  rig.ch->SetIsDead(true);
  EXPECT_TRUE(rig.ch->IsDead());
  EXPECT_FALSE(rig.RunFlag());
  // The stop is part of SetIsDead(true). Release does not bring the old velocity back, so the
  // character needs new input to run.
  EXPECT_EQ(rig.ch->inputVelocity, glm::vec3(0.0f));
  const size_t records = rig.animator->history().size();
  rig.ch->SetIsDead(false);
  EXPECT_FALSE(rig.ch->IsDead());
  EXPECT_FALSE(rig.ch->isMoving);
  EXPECT_EQ(rig.animator->history().size(), records);  // no animation change on release
}

// Writing the current score back still notifies, so listeners must not take a call as proof of a
// change. The character itself is passed to the callback.
TEST(Character, every_score_write_runs_callbacks_even_unchanged) {
  fbtest::SceneTestContext ctx;
  CharacterRig rig(ctx);
  int calls = 0;
  Character* seen = nullptr;
  rig.ch->onScoreChanged.Add(&calls, [&](Character* c) {
    ++calls;
    seen = c;
  });
  rig.ch->SetScore(rig.ch->score());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, rig.ch);
  rig.ch->SetScore(12.5f);
  EXPECT_EQ(calls, 2);
  EXPECT_FLOAT_EQ(rig.ch->score(), 12.5f);
}

// Trace marks fall only once the travel since the last mark is strictly more than 0.18.
struct TraceRow {
  const char* name;
  float travel;
  size_t marks;
};

class CharacterTraces : public ::testing::TestWithParam<TraceRow> {};

// The rig starts at the origin, so the distance to the last mark equals the travel. The position
// is set directly, and ApplyInput is what measures it and emits.
TEST_P(CharacterTraces, mark_only_beyond_spacing) {
  const TraceRow& row = GetParam();
  fbtest::SceneTestContext ctx;
  CharacterRig rig(ctx);
  rig.ch->transform().SetPosition({row.travel, 0, 0});
  rig.ch->ApplyInput({1, 0, 0});
  EXPECT_EQ(rig.traces->emittedCount(), row.marks);
}

INSTANTIATE_TEST_SUITE_P(Edges, CharacterTraces,
                         ::testing::Values(TraceRow{"ExactlySpacing", 0.18f, 0},
                                           TraceRow{"JustBeyond", 0.1801f, 1},
                                           TraceRow{"Short", 0.1f, 0}),
                         fbtest::ParamName());

// The first jump covers 1.0, more than five spacings, yet leaves a single mark, at z = -0.05 on
// the right. The distance then counts from x = 1: 1.18 is not far enough, while 1.2 gives the
// second mark on the left at z = 0.05. The side flips only when a mark is made.
TEST(Character, marks_alternate_sides_and_restart_from_current_position) {
  fbtest::SceneTestContext ctx;
  CharacterRig rig(ctx);
  // Facing +x: right is -z.
  rig.ch->transform().SetRotation(fb::math::Euler(0, 90, 0));
  rig.ch->transform().SetPosition({1, 0, 0});
  rig.ch->ApplyInput({1, 0, 0});
  rig.ch->transform().SetPosition({1.18f, 0, 0});
  rig.ch->ApplyInput({1, 0, 0});  // exactly 0.18 from the last mark: none
  rig.ch->transform().SetPosition({1.2f, 0, 0});
  rig.ch->ApplyInput({1, 0, 0});
  const auto& marks = rig.traces->particles();
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_NEAR(marks[0].position.x, 1.0f, 1e-5f);
  EXPECT_NEAR(marks[0].position.z, -0.05f, 1e-5f);
  EXPECT_NEAR(marks[1].position.x, 1.2f, 1e-5f);
  EXPECT_NEAR(marks[1].position.z, 0.05f, 1e-5f);
  EXPECT_NEAR(marks[0].rotation, 90.0f, 1e-3f);
  // The stored position is the character's own, without the sideways shift of the mark.
  EXPECT_EQ(rig.ch->lastPos, glm::vec3(1.2f, 0, 0));
  EXPECT_EQ(rig.ch->dir, 1);
}

// Turning: per frame the heading moves by frame time x turnSpeed toward the input, all the way
// once that factor reaches 1.
struct TurnRow {
  const char* name;
  float dt;
  float expectedHeading;  // degrees, from facing +z toward input +x
};

class CharacterTurn : public ::testing::TestWithParam<TurnRow> {};

TEST_P(CharacterTurn, heading_blends_toward_input) {
  const TurnRow& row = GetParam();
  fbtest::SceneTestContext ctx(row.dt);
  CharacterRig rig(ctx);
  ASSERT_FLOAT_EQ(fb::Time::deltaTime, row.dt);
  rig.ch->ApplyInput({1, 0, 0});
  EXPECT_NEAR(fb::math::HeadingDegrees(rig.ch->transform().rotation()), row.expectedHeading, 1e-3f);
  // Velocity follows the blended heading, not the raw input: at 45 degrees x is about 0.707.
  // Comparing with the bare sine relies on the default moveSpeed of 1.
  EXPECT_NEAR(rig.ch->inputVelocity.x, std::sin(glm::radians(row.expectedHeading)), 1e-4f);
}

// Full turning at 0.04 s implies a default turnSpeed of 25, so 0.02 s gives 0.5 and 0.1 s gives
// 2.5, which is cut to 1.
INSTANTIATE_TEST_SUITE_P(Rates, CharacterTurn,
                         ::testing::Values(TurnRow{"SnapsAt004", 0.04f, 90.0f},
                                           TurnRow{"SnapsAbove", 0.1f, 90.0f},
                                           // t = 0.5: h = (0.5, 0, 0.5), halfway.
                                           TurnRow{"HalfAt002", 0.02f, 45.0f}),
                         fbtest::ParamName());

// Input straight behind the character (facing +z, input -z). A blend of more than one half
// flips the heading at once; a smaller one would never turn it, so the character turns round
// to its right instead and faces the input within a fraction of a second.
struct BehindRow {
  const char* name;
  float dt;
  float firstHeading;  // degrees after one frame; 180 is facing the input
};

class CharacterInputBehind : public ::testing::TestWithParam<BehindRow> {};

TEST_P(CharacterInputBehind, turns_round_toward_the_input) {
  const BehindRow& row = GetParam();
  fbtest::SceneTestContext ctx(row.dt);
  CharacterRig rig(ctx);
  rig.ch->ApplyInput({0, 0, -1});
  EXPECT_NEAR(fb::math::HeadingDegrees(rig.ch->transform().rotation()), row.firstHeading, 1e-2f);
  EXPECT_TRUE(rig.ch->isMoving);
  int frames = 1;
  // The frame limit keeps a character that never turns from looping for ever; the time check below
  // then fails.
  while (std::abs(fb::math::HeadingDegrees(rig.ch->transform().rotation()) - 180.0f) > 1.0f &&
         frames < 1000) {
    rig.ch->ApplyInput({0, 0, -1});
    ++frames;
  }
  // A turn round takes about as long as an ordinary sharp turn, never more than 0.3 s.
  EXPECT_LE(static_cast<float>(frames) * row.dt, 0.3f)
      << frames << " frames, heading " << fb::math::HeadingDegrees(rig.ch->transform().rotation());
  // Within 1 degree of the input, the z part is short of full speed by only about 0.00015, well
  // inside the tolerance.
  EXPECT_NEAR(rig.ch->inputVelocity.z, -rig.ch->moveSpeed, 1e-3f);
}

// At 0.03 s the factor is 0.75 and the plain blend is (0, 0, 0.25 - 0.75) = (0, 0, -0.5), which
// already points backwards. At 0.5 that blend would be zero and below it would still point
// forwards, which is why those rows start with a lean to the right.
INSTANTIATE_TEST_SUITE_P(
    Rates, CharacterInputBehind,
    ::testing::Values(BehindRow{"FlipsAbove", 0.03f, 180.0f},
                      // t = 0.5: h = (0.5, 0, 0.5) from the right-hand lean, 45 degrees.
                      BehindRow{"HalfAt002", 0.02f, 45.0f},
                      // t = 0.1: h = (0.1, 0, 0.9).
                      BehindRow{"SlowAt0004", 0.004f, 6.340192f}),
    fbtest::ParamName());

// Gravity is off so that the vertical speed of -1 can change only if the character overwrites it.
// The body is added before the first step, and the character must have found it by itself after
// that step. Input along +z matches the starting heading, so no turning mixes into the velocity.
TEST(Character, physics_step_takes_horizontal_velocity_and_keeps_vertical) {
  fbtest::SceneTestContext ctx(0.02f);
  fb::Scene& scene = ctx.Empty();
  fb::GameObject* go = scene.CreateGameObject("Kid");
  go->transform().SetPosition({0, 5, 0});
  auto* body = go->AddComponent<fb::RigidBody>();
  body->useGravity = false;
  body->freezeRotation = true;
  go->AddComponent<fb::CapsuleCollider>();
  auto* ch = go->AddComponent<Character>();
  ch->moveSpeed = 2.0f;
  ctx.Step(1);
  ASSERT_TRUE(ch->rigidBody == body);
  body->SetVelocity({0, -1, 0});
  ch->ApplyInput({0, 0, 1});
  ctx.Step(1);
  EXPECT_NEAR(body->velocity().z, 2.0f, 1e-4f);
  EXPECT_NEAR(body->velocity().x, 0.0f, 1e-4f);
  EXPECT_NEAR(body->velocity().y, -1.0f, 1e-3f);
  ch->StopMove();
  ctx.Step(1);
  EXPECT_NEAR(body->velocity().z, 0.0f, 1e-5f) << "stops dead on the next physics step";
}

// SetHands takes effect without a step. A negative index would mean there is no such layer, so the
// test stops there instead of reading a weight from it.
TEST(Character, hands_set_the_hit_layer) {
  fbtest::SceneTestContext ctx;
  CharacterRig rig(ctx);
  rig.ch->SetHands(1.0f);
  const int layer = rig.animator->GetLayerIndex("Hit");
  ASSERT_GE(layer, 0);
  EXPECT_FLOAT_EQ(rig.animator->GetLayerWeight(layer), 1.0f);
  rig.ch->SetHands(0.0f);
  EXPECT_FLOAT_EQ(rig.animator->GetLayerWeight(layer), 0.0f);
}

}  // namespace

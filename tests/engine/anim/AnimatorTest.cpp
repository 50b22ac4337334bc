#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/time/Time.h"
#include "tests/support/SceneTestContext.h"

using fb::Animator;

namespace {

const int kRun = Animator::StringToHash("Run");
const int kHit = Animator::StringToHash("Hit");
const int kDeath = Animator::StringToHash("Death");
const int kIdle = Animator::StringToHash("Idle");
const int kOpen = Animator::StringToHash("Open");

Animator* Spawn(fbtest::SceneTestContext& ctx, Animator::Model model) {
  fb::GameObject* go = ctx.Empty().CreateGameObject("Body");
  Animator* a = go->AddComponent<Animator>();
  a->model = model;
  return a;
}

}  // namespace

TEST(Animator, name_ids_are_fnv1a_and_differ_between_names) {
  // FNV-1a offset basis and the published value for "a": ids must match across builds.
  EXPECT_EQ(Animator::StringToHash(""), static_cast<int>(0x811c9dc5u));
  EXPECT_EQ(Animator::StringToHash("a"), static_cast<int>(0xe40c292cu));
  EXPECT_EQ(Animator::StringToHash("Run"), kRun);
  EXPECT_NE(kRun, kHit);
  EXPECT_NE(kDeath, kIdle);
  EXPECT_NE(Animator::StringToHash("run"), kRun);
}

TEST(Animator, parameters_are_recorded_in_order_with_the_game_time) {
  fbtest::SceneTestContext ctx(0.1f);
  Animator* a = Spawn(ctx, Animator::Model::Character);
  ctx.Step(3);  // clock at 0.3 during the next frame
  a->SetBool(kRun, true);
  a->SetLayerWeight(a->GetLayerIndex("Hit"), 1.0f);
  ctx.Step(2);
  a->SetTrigger(kHit);
  a->SetSpeed(0.6f);

  const auto& h = a->history();
  ASSERT_EQ(h.size(), 4u);
  EXPECT_EQ(h[0].kind, Animator::Record::Bool);
  EXPECT_EQ(h[0].id, kRun);
  EXPECT_FLOAT_EQ(h[0].value, 1.0f);
  EXPECT_NEAR(h[0].time, 0.2f, 1e-5f) << "set after three frames: the clock of the third";
  EXPECT_EQ(h[1].kind, Animator::Record::LayerWeight);
  EXPECT_EQ(h[1].id, 1);
  EXPECT_FLOAT_EQ(h[1].value, 1.0f);
  EXPECT_EQ(h[2].kind, Animator::Record::Trigger);
  EXPECT_EQ(h[2].id, kHit);
  EXPECT_NEAR(h[2].time, 0.4f, 1e-5f);
  EXPECT_EQ(h[3].kind, Animator::Record::Speed);
  EXPECT_FLOAT_EQ(a->speed(), 0.6f);
  EXPECT_NEAR(a->LastTriggerTime(kHit), 0.4f, 1e-5f);
  EXPECT_LT(a->LastTriggerTime(kDeath), 0.0f);
  EXPECT_FLOAT_EQ(a->GetLayerWeight(1), 1.0f);
  EXPECT_TRUE(a->GetBool(kRun));
}

struct LayerCase {
  Animator::Model model;
  const char* name;
  int index;
};
class AnimatorLayers : public ::testing::TestWithParam<LayerCase> {};

TEST_P(AnimatorLayers, layer_index_by_name) {
  fbtest::SceneTestContext ctx;
  Animator* a = Spawn(ctx, GetParam().model);
  EXPECT_EQ(a->GetLayerIndex(GetParam().name), GetParam().index);
}

INSTANTIATE_TEST_SUITE_P(Models, AnimatorLayers,
                         ::testing::Values(LayerCase{Animator::Model::Character, "Base", 0},
                                           LayerCase{Animator::Model::Character, "Hit", 1},
                                           LayerCase{Animator::Model::Character, "hit", -1},
                                           LayerCase{Animator::Model::Gate, "Base", 0},
                                           LayerCase{Animator::Model::Gate, "Hit", -1}));

TEST(Animator, layer_weights_clamp_and_unknown_layers_are_ignored) {
  fbtest::SceneTestContext ctx;
  Animator* a = Spawn(ctx, Animator::Model::Character);
  EXPECT_FLOAT_EQ(a->GetLayerWeight(0), 1.0f);
  EXPECT_FLOAT_EQ(a->GetLayerWeight(1), 0.0f);
  a->SetLayerWeight(1, 3.0f);
  EXPECT_FLOAT_EQ(a->hitWeight(), 1.0f);
  a->SetLayerWeight(-1, 0.5f);
  a->SetLayerWeight(2, 0.5f);
  EXPECT_FLOAT_EQ(a->GetLayerWeight(2), 0.0f);
  EXPECT_EQ(a->history().size(), 1u) << "only the valid layer write is recorded";
}

TEST(Animator, character_runs_strikes_falls_and_stands_up) {
  fbtest::SceneTestContext ctx(0.05f);
  Animator* a = Spawn(ctx, Animator::Model::Character);
  ctx.Step(1);
  EXPECT_EQ(a->state(), Animator::State::Idle);

  a->SetBool(kRun, true);
  ctx.Step(4);
  EXPECT_EQ(a->state(), Animator::State::Run);
  EXPECT_GT(a->runCycle(), 0.0f);
  EXPECT_GT(a->runBlend(), 0.0f);

  a->SetTrigger(kHit);
  ctx.Step(2);
  EXPECT_GT(a->strikePhase(), 0.0f) << "a strike plays after Hit";
  EXPECT_FALSE(a->IsTriggerSet(kHit)) << "the model consumes the trigger";
  ctx.Simulate(Animator::kStrikeSeconds);
  EXPECT_FLOAT_EQ(a->strikePhase(), 0.0f) << "one strike, then rest";

  a->SetTrigger(kDeath);
  ctx.Simulate(Animator::kFallSeconds + 0.5f);
  EXPECT_EQ(a->state(), Animator::State::Death) << "Run still set, but a fallen body stays down";
  EXPECT_FLOAT_EQ(a->fallAmount(), 1.0f);

  a->SetBool(kRun, false);
  a->SetTrigger(kIdle);
  ctx.Simulate(1.0f);
  EXPECT_EQ(a->state(), Animator::State::Idle);
  EXPECT_FLOAT_EQ(a->fallAmount(), 0.0f);
  EXPECT_FLOAT_EQ(a->runBlend(), 0.0f);
}

TEST(Animator, triggers_set_in_one_frame_act_in_order) {
  fbtest::SceneTestContext ctx(0.05f);
  Animator* a = Spawn(ctx, Animator::Model::Character);
  a->SetTrigger(kIdle);
  a->SetTrigger(kDeath);
  ctx.Step(1);
  EXPECT_EQ(a->state(), Animator::State::Death);
  a->SetTrigger(kDeath);
  a->SetTrigger(kIdle);
  ctx.Step(1);
  EXPECT_EQ(a->state(), Animator::State::Idle);
}

TEST(Animator, gate_opens_on_its_trigger_and_speed_scales_time) {
  fbtest::SceneTestContext ctx(0.1f);
  Animator* a = Spawn(ctx, Animator::Model::Gate);
  a->SetTrigger(kRun);  // meaningless to a gate: stays set
  ctx.Step(2);
  EXPECT_EQ(a->state(), Animator::State::Closed);
  EXPECT_TRUE(a->IsTriggerSet(kRun));

  a->SetSpeed(0.0f);
  a->SetTrigger(kOpen);
  ctx.Step(3);
  EXPECT_EQ(a->state(), Animator::State::Open);
  EXPECT_FLOAT_EQ(a->openAmount(), 0.0f) << "speed 0 freezes the swing";

  a->SetSpeed(2.0f);
  ctx.Simulate(Animator::kOpenSeconds / 2.0f);
  EXPECT_FLOAT_EQ(a->openAmount(), 1.0f) << "twice the speed, half the time";
}

// The scene hangs the gate's solid part on this: it must run once, when the swing completes,
// and never again however long the gate stays open or is told to open.
TEST(Animator, gate_reports_the_end_of_its_swing_once) {
  fbtest::SceneTestContext ctx(0.1f);
  Animator* a = Spawn(ctx, Animator::Model::Gate);
  int opened = 0;
  float openedAt = -1.0f;
  struct Counter {
    int* n;
    float* at;
    Animator* a;
    void Hit() {
      ++*n;
      *at = a->openAmount();
    }
  } counter{&opened, &openedAt, a};
  a->onOpened.Add(&counter, &Counter::Hit);
  ctx.Simulate(2.0f);
  EXPECT_EQ(opened, 0) << "a closed gate never reports";

  a->SetTrigger(kOpen);
  ctx.Simulate(Animator::kOpenSeconds - 0.15f);
  EXPECT_EQ(opened, 0) << "still swinging at " << a->openAmount();
  ctx.Simulate(0.2f);
  EXPECT_EQ(opened, 1);
  EXPECT_FLOAT_EQ(openedAt, 1.0f) << "reported with the gate fully open";
  a->SetTrigger(kOpen);
  ctx.Simulate(3.0f);
  EXPECT_EQ(opened, 1) << "an open gate does not report again";
}

// When the engine calls each hook: at load, within a frame, and for components and objects
// that appear part-way through a frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/runtime/SceneManager.h"
#include "tests/support/ParamName.h"
#include "tests/support/Recorder.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fbtest::Journal;
using fbtest::Recorder;
using fbtest::SceneTestContext;
using fbtest::Scripted;

// Journal entries of one label, with "|" after every frame stepped through StepMarked.
std::string Trace(const std::string& label) {
  std::string t;
  for (const std::string& e : Journal::entries())
    if (e == "|" || e.rfind(label + ".", 0) == 0) t += (t.empty() ? "" : " ") + e;
  return t;
}

void StepMarked(SceneTestContext& ctx, int frames) {
  for (int i = 0; i < frames; ++i) {
    ctx.Step(1);
    Journal::Add("|");
  }
}

TEST(Lifecycle, load_wakes_each_component_in_scene_order_and_frames_run_phases_in_order) {
  SceneTestContext ctx(0.02f);  // one fixed step per frame
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [
    {"name": "A", "components": [{"type": "Recorder"}, {"type": "Recorder", "label": "A2"}],
     "children": [{"name": "A1", "components": [{"type": "Recorder"}]}]},
    {"name": "Off", "active": false, "components": [{"type": "Recorder"}]},
    {"name": "B", "components": [{"type": "Recorder"}]}
  ]})"));
  EXPECT_EQ(Journal::Text(),
            "A.Awake A.OnEnable A2.Awake A2.OnEnable A1.Awake A1.OnEnable B.Awake B.OnEnable");
  Journal::Clear();
  StepMarked(ctx, 2);
  EXPECT_EQ(Journal::Text(),
            "A.Start A2.Start A1.Start B.Start "
            "A.FixedUpdate A2.FixedUpdate A1.FixedUpdate B.FixedUpdate "
            "A.Update A2.Update A1.Update B.Update "
            "A.LateUpdate A2.LateUpdate A1.LateUpdate B.LateUpdate | "
            "A.FixedUpdate A2.FixedUpdate A1.FixedUpdate B.FixedUpdate "
            "A.Update A2.Update A1.Update B.Update "
            "A.LateUpdate A2.LateUpdate A1.LateUpdate B.LateUpdate |");
}

// Fixed steps of 0.02 s per frame for several frame times: the count in each of the first
// frames. A frame of exactly one step must not lose one to rounding.
struct FixedCase {
  float dt;
  std::vector<int> perFrame;
};
std::ostream& operator<<(std::ostream& os, const FixedCase& c) { return os << "dt=" << c.dt; }

class FixedSteps : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedSteps, run_as_many_times_per_frame_as_the_clock_allows) {
  const FixedCase& c = GetParam();
  SceneTestContext ctx(c.dt);
  ASSERT_TRUE(
      ctx.LoadText(R"({"objects": [{"name": "R", "components": [{"type": "Recorder"}]}]})"));
  auto* r = ctx.Get<Recorder>("R");
  std::vector<int> got;
  for (size_t i = 0; i < c.perFrame.size(); ++i) {
    int before = r->fixedUpdates;
    ctx.Step(1);
    got.push_back(r->fixedUpdates - before);
  }
  EXPECT_EQ(got, c.perFrame);
}

INSTANTIATE_TEST_SUITE_P(Lifecycle, FixedSteps,
                         ::testing::Values(FixedCase{0.02f, {1, 1, 1, 1}},  // exactly one step
                                           FixedCase{0.01f, {0, 1, 0, 1}},  // half a step
                                           FixedCase{1.0f / 60.0f, {0, 1, 1, 1, 1, 1, 0, 1}},
                                           FixedCase{0.03f, {1, 2, 1, 2}},
                                           FixedCase{0.05f, {2, 3, 2, 3}},
                                           FixedCase{0.1f, {5, 5, 5}}, FixedCase{0.5f, {25}}));

// A component added, or an object switched on, during one phase of a frame: when its hooks
// first run. Woken at once (Awake, OnEnable); its Start comes in the next Start phase (the same
// one when it was woken during Start), and its per-frame hooks only after that Start.
enum class Phase { Start, FixedUpdate, Update, LateUpdate };
enum class How { AddComponent, Activate };
struct MidFrameCase {
  const char* name;
  Phase phase;
  How how;
  const char* trace;  // hooks of X over three frames, "|" after each
};
std::ostream& operator<<(std::ostream& os, const MidFrameCase& c) { return os << c.name; }

constexpr const char* kWokenInStart =
    "| X.Awake X.OnEnable X.Start X.FixedUpdate X.Update X.LateUpdate | X.FixedUpdate X.Update "
    "X.LateUpdate |";
constexpr const char* kWokenLater =
    "| X.Awake X.OnEnable | X.Start X.FixedUpdate X.Update X.LateUpdate |";

class MidFrame : public ::testing::TestWithParam<MidFrameCase> {};

TEST_P(MidFrame, wakes_at_once_and_starts_before_its_first_update) {
  const MidFrameCase& c = GetParam();
  SceneTestContext ctx(0.02f);
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [
    {"name": "T", "active": false, "components": [{"type": "Scripted"}]},
    {"name": "X", "active": false}
  ]})"));
  fb::GameObject* trigger = ctx.Find("T");
  fb::GameObject* x = ctx.Find("X");
  if (c.how == How::AddComponent) x->SetActive(true);
  bool fired = false;
  Scripted::Action act = [&](Scripted&) {
    if (fired) return;
    fired = true;
    if (c.how == How::AddComponent)
      x->AddComponent<Recorder>();
    else
      x->SetActive(true);
  };
  auto* s = trigger->GetComponent<Scripted>();
  switch (c.phase) {
    case Phase::Start: s->onStart = act; break;
    case Phase::FixedUpdate: s->onFixedUpdate = act; break;
    case Phase::Update: s->onUpdate = act; break;
    case Phase::LateUpdate: s->onLateUpdate = act; break;
  }
  if (c.how == How::Activate) x->AddComponent<Recorder>();  // inactive: must not wake
  StepMarked(ctx, 1);
  trigger->SetActive(true);  // its Start and frame hooks begin in frame 2
  StepMarked(ctx, 2);
  EXPECT_EQ(Trace("X"), c.trace);
}

INSTANTIATE_TEST_SUITE_P(
    Lifecycle, MidFrame,
    ::testing::Values(
        MidFrameCase{"AddedInStart", Phase::Start, How::AddComponent, kWokenInStart},
        MidFrameCase{"AddedInFixedUpdate", Phase::FixedUpdate, How::AddComponent, kWokenLater},
        MidFrameCase{"AddedInUpdate", Phase::Update, How::AddComponent, kWokenLater},
        MidFrameCase{"AddedInLateUpdate", Phase::LateUpdate, How::AddComponent, kWokenLater},
        MidFrameCase{"ActivatedInStart", Phase::Start, How::Activate, kWokenInStart},
        MidFrameCase{"ActivatedInFixedUpdate", Phase::FixedUpdate, How::Activate, kWokenLater},
        MidFrameCase{"ActivatedInUpdate", Phase::Update, How::Activate, kWokenLater},
        MidFrameCase{"ActivatedInLateUpdate", Phase::LateUpdate, How::Activate, kWokenLater}),
    fbtest::ParamName());

TEST(Lifecycle, inactive_objects_and_their_children_sleep_until_activated) {
  SceneTestContext ctx(0.02f);
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [
    {"name": "P", "active": false, "components": [{"type": "Recorder"}],
     "children": [{"name": "C", "components": [{"type": "Recorder"}]},
                  {"name": "D", "active": false, "components": [{"type": "Recorder"}]}]}
  ]})"));
  StepMarked(ctx, 3);
  EXPECT_EQ(Journal::Text(), "| | |");
  Journal::Clear();
  ctx.Find("C")->SetActive(true);  // already on; its parent still holds it asleep
  EXPECT_EQ(Journal::Text(), "");
  ctx.Find("P")->SetActive(true);
  StepMarked(ctx, 1);
  EXPECT_EQ(Trace("P"), "P.Awake P.OnEnable P.Start P.FixedUpdate P.Update P.LateUpdate |");
  EXPECT_EQ(Trace("C"), "C.Awake C.OnEnable C.Start C.FixedUpdate C.Update C.LateUpdate |");
  EXPECT_EQ(Trace("D"), "|");
}

TEST(Lifecycle, a_disabled_component_wakes_but_waits_for_its_enable_to_start) {
  SceneTestContext ctx(0.02f);
  ASSERT_TRUE(ctx.LoadText(
      R"({"objects": [{"name": "R", "components": [{"type": "Recorder", "enabled": false}]}]})"));
  StepMarked(ctx, 1);
  auto* r = ctx.Get<Recorder>("R");
  r->SetEnabled(true);
  StepMarked(ctx, 1);
  r->SetEnabled(false);
  StepMarked(ctx, 1);
  r->SetEnabled(true);
  StepMarked(ctx, 1);
  EXPECT_EQ(Trace("R"),
            "R.Awake | R.OnEnable R.Start R.FixedUpdate R.Update R.LateUpdate | R.OnDisable | "
            "R.OnEnable R.FixedUpdate R.Update R.LateUpdate |");
}

TEST(Lifecycle, deactivating_calls_on_disable_and_reactivating_does_not_start_again) {
  SceneTestContext ctx(0.02f);
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [{"name": "P", "components": [{"type": "Recorder"}],
                                            "children": [{"name": "C", "components": [{"type": "Recorder"}]}]}]})"));
  StepMarked(ctx, 1);
  Journal::Clear();
  ctx.Find("P")->SetActive(false);
  StepMarked(ctx, 1);
  ctx.Find("P")->SetActive(true);
  StepMarked(ctx, 1);
  EXPECT_EQ(Journal::Text(),
            "P.OnDisable C.OnDisable | P.OnEnable C.OnEnable P.FixedUpdate C.FixedUpdate P.Update "
            "C.Update "
            "P.LateUpdate C.LateUpdate |");
}

// Destroy takes effect at the end of the frame: the rest of the frame still runs the target's
// hooks, then every OnDisable of the destroyed tree, then every OnDestroy.
TEST(Lifecycle, destroy_runs_on_disable_then_on_destroy_at_the_end_of_the_frame) {
  SceneTestContext ctx(0.02f);
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [
    {"name": "K", "components": [{"type": "Scripted"}]},
    {"name": "P", "components": [{"type": "Recorder"}], "children": [{"name": "C", "components": [{"type": "Recorder"}]}]}
  ]})"));
  StepMarked(ctx, 1);
  Journal::Clear();
  ctx.Get<Scripted>("K")->onUpdate = [&](Scripted& s) {
    fb::Destroy(ctx.Find("P"));
    s.onUpdate = nullptr;
  };
  StepMarked(ctx, 2);
  EXPECT_EQ(Journal::Text(),
            "P.FixedUpdate C.FixedUpdate P.Update C.Update P.LateUpdate C.LateUpdate "
            "P.OnDisable C.OnDisable P.OnDestroy C.OnDestroy | |");
  EXPECT_EQ(ctx.Find("P"), nullptr);
  EXPECT_EQ(ctx.scene().liveObjectCount(), 1u);
}

TEST(Lifecycle, destroying_one_component_leaves_the_rest_of_its_object_running) {
  SceneTestContext ctx(0.02f);
  ASSERT_TRUE(ctx.LoadText(
      R"({"objects": [{"name": "O", "components": [{"type": "Recorder", "label": "A"}, {"type": "Recorder", "label": "B"}]}]})"));
  StepMarked(ctx, 1);
  Journal::Clear();
  fb::GameObject* o = ctx.Find("O");
  fb::Destroy(o->components()[0]);
  StepMarked(ctx, 2);
  EXPECT_EQ(Journal::Text(),
            "A.FixedUpdate B.FixedUpdate A.Update B.Update A.LateUpdate B.LateUpdate A.OnDisable "
            "A.OnDestroy | "
            "B.FixedUpdate B.Update B.LateUpdate |");
  ASSERT_EQ(o->components().size(), 1u);
  EXPECT_EQ(o->GetComponent<Recorder>()->label, "B");
}

}  // namespace

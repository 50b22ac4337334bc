#include "engine/seq/Sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/runtime/SceneManager.h"
#include "tests/support/Recorder.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fbtest::Journal;
using fbtest::Recorder;
using fbtest::SceneTestContext;
using fbtest::Scripted;

int frameNo = 0;  // frames stepped by the current test, 1-based inside a frame

void StepFrames(SceneTestContext& ctx, int n) {
  for (int i = 0; i < n; ++i) {
    ++frameNo;
    ctx.Step(1);
  }
}

// Journals "<name>.end" when the coroutine frame goes, however the sequence ended.
struct EndMark {
  std::string name;
  ~EndMark() { Journal::Add(name + ".end"); }
};

// Journals "<name>.<i>@<frame>" at each step, waiting `wait` seconds between steps.
fb::Sequence Steps(std::string name, float wait, int steps) {
  EndMark mark{name};
  for (int i = 1; i <= steps; ++i) {
    Journal::Add(name + "." + std::to_string(i) + "@" + std::to_string(frameNo));
    if (i < steps) co_await fb::Wait(wait);
  }
}

struct Fixture {
  SceneTestContext ctx;
  fb::GameObject* owner = nullptr;
  Scripted* script = nullptr;
  explicit Fixture(float dt) : ctx(dt) {
    frameNo = 0;
    ctx.LoadText(
        R"({"objects": [{"name": "Owner", "components": [{"type": "Scripted"}, {"type": "Recorder"}]},
                                  {"name": "Other", "components": [{"type": "Scripted"}]}]})");
    owner = ctx.Find("Owner");
    script = owner->GetComponent<Scripted>();
  }
  // Starts `seq` from the owner's Update in the next frame.
  template <class F>
  void StartInNextUpdate(F makeSequence) {
    script->onUpdate = [makeSequence](Scripted& s) {
      s.StartSequence(makeSequence());
      s.onUpdate = nullptr;
    };
  }
};

TEST(Sequence, first_step_runs_before_the_starter_goes_on) {
  Fixture f(0.1f);
  f.script->onUpdate = [](Scripted& s) {
    Journal::Add("before");
    s.StartSequence(Steps("seq", 0.1f, 2));
    Journal::Add("after");
    s.onUpdate = nullptr;
  };
  Journal::Clear();
  StepFrames(f.ctx, 1);
  EXPECT_EQ(Journal::With("seq").size(), 1u);
  auto entries = Journal::entries();
  ASSERT_GE(entries.size(), 3u);
  auto at = std::find(entries.begin(), entries.end(), "before");
  ASSERT_NE(at, entries.end());
  EXPECT_EQ(*(at + 1), "seq.1@1");
  EXPECT_EQ(*(at + 2), "after");
}

TEST(Sequence, steps_resume_after_update_and_before_late_update) {
  Fixture f(0.1f);
  f.StartInNextUpdate([] { return Steps("seq", 0.0f, 2); });
  StepFrames(f.ctx, 1);
  Journal::Clear();
  StepFrames(f.ctx, 1);
  EXPECT_EQ(Journal::Text(),
            "Owner.FixedUpdate Owner.FixedUpdate Owner.FixedUpdate Owner.FixedUpdate "
            "Owner.FixedUpdate Owner.Update seq.2@2 seq.end Owner.LateUpdate");
}

// A wait begun in a frame whose clock reads T resumes in the first later frame whose clock
// reads T + wait or more; a wait of 0 lasts until the next frame.
struct WaitCase {
  float dt;
  float wait;
  int frames;  // frames after the starting frame until the next step
};
std::ostream& operator<<(std::ostream& os, const WaitCase& c) {
  return os << "dt=" << c.dt << " wait=" << c.wait;
}

class WaitTiming : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitTiming, resumes_in_the_first_frame_whose_clock_has_passed_the_wait) {
  const WaitCase& c = GetParam();
  Fixture f(c.dt);
  StepFrames(f.ctx, 2);  // start from a clock that is not zero
  const float wait = c.wait;
  f.StartInNextUpdate([wait] { return Steps("seq", wait, 2); });
  Journal::Clear();
  StepFrames(f.ctx, c.frames + 3);
  auto steps = Journal::With("seq.");
  ASSERT_EQ(steps.size(), 3u) << Journal::Text();
  EXPECT_EQ(steps[0], "seq.1@3");
  EXPECT_EQ(steps[1], "seq.2@" + std::to_string(3 + c.frames));
}

INSTANTIATE_TEST_SUITE_P(
    Sequence, WaitTiming,
    ::testing::Values(WaitCase{0.1f, 0.0f, 1},      // zero: the next frame
                      WaitCase{0.1f, -1.0f, 1},     // negative acts as zero
                      WaitCase{0.1f, 0.05f, 1},     // shorter than a frame
                      WaitCase{0.1f, 0.1f, 1},      // exactly one frame
                      WaitCase{0.1f, 0.3f, 3},      // exactly three frames, not four
                      WaitCase{0.1f, 0.30001f, 4},  // a hair more: one frame later
                      WaitCase{0.1f, 0.25f, 3}, WaitCase{1.0f / 60.0f, 1.0f, 60},
                      WaitCase{1.0f / 30.0f, 0.1f, 3}, WaitCase{0.02f, 2.2f, 110}));

TEST(Sequence, destroying_the_owner_ends_it_at_the_end_of_that_frame) {
  Fixture f(0.1f);
  f.StartInNextUpdate([] { return Steps("seq", 0.1f, 5); });
  StepFrames(f.ctx, 2);
  f.ctx.Get<Scripted>("Other")->onUpdate = [&](Scripted& s) {
    fb::Destroy(f.script);
    s.onUpdate = nullptr;
  };
  StepFrames(f.ctx, 4);
  // Still present in the frame of the Destroy call, so its step of that frame runs.
  EXPECT_EQ(Journal::With("seq"),
            (std::vector<std::string>{"seq.1@1", "seq.2@2", "seq.3@3", "seq.end"}));
  EXPECT_EQ(f.ctx.scene().sequenceCount(), 0u);
}

TEST(Sequence, deactivating_the_owner_object_ends_it_and_reactivating_does_not_resume) {
  Fixture f(0.1f);
  f.StartInNextUpdate([] { return Steps("seq", 0.15f, 5); });
  StepFrames(f.ctx, 2);
  f.owner->SetActive(false);
  EXPECT_EQ(Journal::With("seq"), (std::vector<std::string>{"seq.1@1", "seq.end"}));
  StepFrames(f.ctx, 1);
  f.owner->SetActive(true);
  StepFrames(f.ctx, 5);
  EXPECT_EQ(Journal::With("seq"), (std::vector<std::string>{"seq.1@1", "seq.end"}));
  EXPECT_EQ(f.ctx.scene().sequenceCount(), 0u);
}

TEST(Sequence, deactivating_a_parent_ends_the_sequences_below_it) {
  SceneTestContext ctx(0.1f);
  frameNo = 0;
  ASSERT_TRUE(ctx.LoadText(
      R"({"objects": [{"name": "P", "children": [{"name": "C", "components": [{"type": "Scripted"}]}]}]})"));
  ctx.Get<Scripted>("C")->StartSequence(Steps("seq", 0.1f, 3));
  StepFrames(ctx, 2);
  ctx.Find("P")->SetActive(false);
  StepFrames(ctx, 3);
  EXPECT_EQ(Journal::With("seq"), (std::vector<std::string>{"seq.1@0", "seq.2@2", "seq.end"}));
}

// Switching the component off is not deactivating its object: the sequence goes on.
TEST(Sequence, disabling_the_owner_component_does_not_end_it) {
  Fixture f(0.1f);
  f.StartInNextUpdate([] { return Steps("seq", 0.1f, 3); });
  StepFrames(f.ctx, 1);
  f.script->SetEnabled(false);
  StepFrames(f.ctx, 3);
  EXPECT_EQ(Journal::With("seq"),
            (std::vector<std::string>{"seq.1@1", "seq.2@2", "seq.3@3", "seq.end"}));
}

// A step that switches its own object off: the sequence ends, and the step's own code after
// the switch still runs up to its next wait (it must not run on freed memory).
fb::Sequence SwitchSelfOff(fb::Ref<fb::GameObject> self) {
  EndMark mark{"self"};
  co_await fb::Wait(0.1f);
  Journal::Add("self.off");
  self->SetActive(false);
  Journal::Add("self.after");
  co_await fb::Wait(0.1f);
  Journal::Add("self.never");
}

fb::Sequence StopSelf(Scripted* owner) {
  EndMark mark{"stop"};
  co_await fb::NextFrame();
  owner->StopAllSequences();
  Journal::Add("stop.after");
  co_await fb::NextFrame();
  Journal::Add("stop.never");
}

TEST(Sequence, a_step_that_deactivates_its_own_object_ends_it_safely) {
  Fixture f(0.1f);
  f.script->StartSequence(SwitchSelfOff(f.owner));
  f.script->StartSequence(Steps("sibling", 0.1f, 4));
  StepFrames(f.ctx, 4);
  EXPECT_EQ(Journal::With("self"),
            (std::vector<std::string>{"self.off", "self.after", "self.end"}));
  EXPECT_EQ(Journal::With("sibling"), (std::vector<std::string>{"sibling.1@0", "sibling.end"}));
  EXPECT_EQ(f.ctx.scene().sequenceCount(), 0u);
}

TEST(Sequence, a_step_that_stops_its_own_owners_sequences_ends_it_safely) {
  Fixture f(0.1f);
  f.script->StartSequence(StopSelf(f.script));
  StepFrames(f.ctx, 3);
  EXPECT_EQ(Journal::With("stop"), (std::vector<std::string>{"stop.after", "stop.end"}));
  EXPECT_EQ(f.ctx.scene().sequenceCount(), 0u);
}

TEST(Sequence, starting_on_an_inactive_object_ends_it_at_once) {
  Fixture f(0.1f);
  f.owner->SetActive(false);
  f.script->StartSequence(Steps("seq", 0.1f, 3));
  StepFrames(f.ctx, 3);
  EXPECT_EQ(Journal::With("seq"), (std::vector<std::string>{"seq.1@0", "seq.end"}));
  EXPECT_EQ(f.ctx.scene().sequenceCount(), 0u);
}

fb::Sequence Spawner(Scripted* owner) {
  Journal::Add("outer.1@" + std::to_string(frameNo));
  co_await fb::NextFrame();
  owner->StartSequence(Steps("inner", 0.0f, 2));
  Journal::Add("outer.2@" + std::to_string(frameNo));
}

TEST(Sequence, a_sequence_started_by_a_step_waits_its_own_wait) {
  Fixture f(0.1f);
  f.script->StartSequence(Spawner(f.script));
  StepFrames(f.ctx, 3);
  // Started outside a frame (as a load is): the next frame is the one after the coming one.
  EXPECT_EQ(Journal::With("outer"), (std::vector<std::string>{"outer.1@0", "outer.2@2"}));
  EXPECT_EQ(Journal::With("inner"),
            (std::vector<std::string>{"inner.1@2", "inner.2@3", "inner.end"}));
}

TEST(Sequence, unloading_the_scene_ends_every_sequence) {
  Fixture f(0.1f);
  f.script->StartSequence(Steps("seq", 0.1f, 3));
  StepFrames(f.ctx, 2);
  fb::SceneManager::Unload();
  EXPECT_EQ(Journal::With("seq"), (std::vector<std::string>{"seq.1@0", "seq.2@2", "seq.end"}));
}

}  // namespace

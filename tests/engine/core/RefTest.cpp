// Presence through Ref<T>: deferred destruction, last values after it, scenes that go away.
#include "engine/core/Ref.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/runtime/SceneManager.h"
#include "tests/support/ParamName.h"
#include "tests/support/Recorder.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fbtest::Journal;
using fbtest::Recorder;
using fbtest::SceneTestContext;
using fbtest::Scripted;

constexpr const char* kKidScene = R"({"objects": [
  {"name": "Watcher", "components": [{"type": "Scripted"}]},
  {"name": "Group", "children": [{"name": "Kid", "components": [{"type": "Recorder", "value": 10}]}]},
  {"name": "Killer", "components": [{"type": "Scripted"}]}
]})";

enum class Target { Object, Component, Parent };
struct EscapeCase {
  const char* name;
  Target target;
};
std::ostream& operator<<(std::ostream& os, const EscapeCase& c) { return os << c.name; }

class EscapedKid : public ::testing::TestWithParam<EscapeCase> {};

// The kid escapes: its score is raised and it is destroyed in the same Update. It stays present
// for the rest of that frame; from the next frame on it is absent, and its score still reads.
TEST_P(EscapedKid, is_present_until_the_frame_ends_then_absent_with_its_last_values) {
  SceneTestContext ctx(0.1f);
  ASSERT_TRUE(ctx.LoadText(kKidScene));
  fb::Ref<Recorder> kid = ctx.Get<Recorder>("Kid");
  fb::Ref<fb::GameObject> kidObject = ctx.Find("Kid");
  ctx.Step(1);
  const Target target = GetParam().target;
  ctx.Get<Scripted>("Killer")->onUpdate = [&, target](Scripted& s) {
    kid->value += 1500;
    switch (target) {
      case Target::Object: fb::Destroy(kidObject); break;
      case Target::Component: fb::Destroy(kid); break;
      case Target::Parent: fb::Destroy(ctx.Find("Group")); break;
    }
    s.onUpdate = nullptr;
  };
  // The watcher looks in LateUpdate, after the Destroy call of the frame.
  ctx.Get<Scripted>("Watcher")->onLateUpdate = [&](Scripted&) {
    Journal::Add(kid ? "present" : "absent");
  };
  Journal::Clear();
  ctx.Step(3);
  EXPECT_EQ(Journal::With("Kid.OnD"), (std::vector<std::string>{"Kid.OnDisable", "Kid.OnDestroy"}));
  EXPECT_EQ(Journal::With("present").size() + Journal::With("absent").size(), 3u);
  EXPECT_EQ(Journal::With("present").size(), 1u) << Journal::Text();
  EXPECT_FALSE(kid);
  EXPECT_FALSE(kid.IsEmpty());
  EXPECT_TRUE(kid == nullptr);
  ASSERT_NE(kid.get(), nullptr) << "storage must live while the scene does";
  EXPECT_EQ(kid->value, 1510.0f);
  EXPECT_EQ(kidObject ? 1 : 0, target == Target::Component ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Ref, EscapedKid,
                         ::testing::Values(EscapeCase{"ObjectDestroyed", Target::Object},
                                           EscapeCase{"ComponentDestroyed", Target::Component},
                                           EscapeCase{"ParentDestroyed", Target::Parent}),
                         fbtest::ParamName());

TEST(Ref, destroying_twice_or_nothing_is_harmless) {
  SceneTestContext ctx(0.1f);
  ASSERT_TRUE(ctx.LoadText(kKidScene));
  fb::Ref<fb::GameObject> kid = ctx.Find("Kid");
  fb::Destroy(kid);
  fb::Destroy(kid);
  fb::Destroy(static_cast<fb::Object*>(nullptr));
  fb::Destroy(fb::Ref<fb::GameObject>());
  ctx.Step(1);
  fb::Destroy(kid);  // already gone
  ctx.Step(1);
  EXPECT_EQ(Journal::With("Kid.OnDestroy").size(), 1u);
  EXPECT_FALSE(kid);
}

TEST(Ref, destruction_queued_by_on_destroy_happens_in_the_same_frame) {
  SceneTestContext ctx(0.1f);
  ASSERT_TRUE(ctx.LoadText(kKidScene));
  fb::Ref<Recorder> kid = ctx.Get<Recorder>("Kid");
  ctx.Get<Scripted>("Killer")->onDestroy = [&](Scripted&) { fb::Destroy(ctx.Find("Group")); };
  fb::Destroy(ctx.Find("Killer"));
  ctx.Step(1);
  EXPECT_FALSE(kid);
  EXPECT_EQ(ctx.scene().liveObjectCount(), 1u);
}

// Refs held past their scene (a static `instance`, a list kept by a teammate) test absent and
// yield null once the scene is freed; copying and dropping them must not touch freed memory.
TEST(Ref, refs_into_an_unloaded_scene_test_absent_and_yield_null) {
  static fb::Ref<Recorder> instance;
  fb::Ref<fb::GameObject> object;
  {
    SceneTestContext ctx(0.1f);
    ASSERT_TRUE(ctx.LoadText(kKidScene));
    instance = ctx.Get<Recorder>("Kid");
    object = ctx.Find("Group");
    fb::Destroy(object);
    ctx.Step(1);
    ASSERT_NE(instance.get(), nullptr);
  }  // the context unloads and frees the scene
  EXPECT_FALSE(instance);
  EXPECT_EQ(instance.get(), nullptr);
  EXPECT_EQ(object.get(), nullptr);
  EXPECT_FALSE(instance.IsEmpty());
  fb::Ref<Recorder> copy = instance;
  fb::Ref<fb::Behaviour> base = copy;
  EXPECT_FALSE(base);
  EXPECT_TRUE(base == copy);
  copy = fb::Ref<Recorder>();
  instance.Reset();
  EXPECT_TRUE(instance.IsEmpty());
}

TEST(Ref, reload_leaves_refs_to_the_old_scene_absent) {
  SceneTestContext ctx(0.1f);
  ASSERT_TRUE(ctx.LoadText(kKidScene));
  fb::Ref<Recorder> oldKid = ctx.Get<Recorder>("Kid");
  ASSERT_TRUE(ctx.LoadText(kKidScene));
  EXPECT_FALSE(oldKid);
  EXPECT_EQ(oldKid.get(), nullptr);
  fb::Ref<Recorder> newKid = ctx.Get<Recorder>("Kid");
  EXPECT_TRUE(newKid);
  EXPECT_FALSE(newKid == oldKid);
}

TEST(Ref, identity_conversion_and_empty_refs) {
  SceneTestContext ctx(0.1f);
  ASSERT_TRUE(ctx.LoadText(kKidScene));
  Recorder* raw = ctx.Get<Recorder>("Kid");
  fb::Ref<Recorder> a = raw;
  fb::Ref<Recorder> b = a;
  fb::Ref<fb::Behaviour> base = a;
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a == raw);
  EXPECT_TRUE(base == a);
  EXPECT_EQ(static_cast<fb::Object*>(base.get()), static_cast<fb::Object*>(raw));
  fb::Ref<Recorder> empty;
  EXPECT_FALSE(empty);
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_TRUE(empty == nullptr);
  EXPECT_EQ(empty.get(), nullptr);
  b = std::move(a);
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_TRUE(b == raw);
  auto& same = b;  // through an alias, so the compiler does not flag the self-assignment
  b = same;        // self-assignment keeps the target
  EXPECT_TRUE(b == raw);
}

}  // namespace

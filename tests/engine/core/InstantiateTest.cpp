// Instantiate: deep copies of templates and live objects.
#include <gtest/gtest.h>

#include <string>

#include "engine/math/Math.h"
#include "engine/runtime/SceneManager.h"
#include "tests/support/Recorder.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fbtest::Journal;
using fbtest::Marker;
using fbtest::Recorder;
using fbtest::SceneTestContext;

// The references cover a single object, a single component, a list and event targets. Those to @t
// and @tc lie inside the template, those to @outside leave it, and a copy must treat the two kinds
// differently.
constexpr const char* kScene = R"({
  "objects": [{"id": "outside", "name": "Outside", "components": [{"type": "Recorder", "label": "out"}]}],
  "templates": [{
    "id": "t", "name": "Gen", "position": [9, 9, 9],
    "components": [
      {"type": "Recorder", "label": "root", "value": 3.5, "number": 7, "point": [1, 2, 3],
       "other": "@tc", "peer": "@tc", "peers": ["@t", "@outside"],
       "onPing": [{"target": "@tc", "method": "SetActive", "arg": false},
                  {"target": "@outside/Recorder", "method": "Ping"}]},
      {"type": "Marker", "tag": 4, "enabled": false}
    ],
    "children": [
      {"id": "tc", "name": "Light", "position": [0, 0, 1], "components": [{"type": "Recorder", "label": "child", "peer": "@t"}]},
      {"id": "off", "name": "Off", "active": false, "components": [{"type": "Recorder", "label": "off"}]}
    ]
  }]
})";

// Pointers to the root, its first child and their Recorders, so that a copy and its template can
// be checked through the same fields.
struct Copy {
  fb::GameObject* root;
  Recorder* rootRec;
  fb::GameObject* child;
  Recorder* childRec;
};

// Needs a root with at least one child. Child 0 is the active "Light"; the inactive "Off" is child
// 1 and is not described.
Copy Describe(fb::GameObject* root) {
  Copy c{root, root->GetComponent<Recorder>(), root->transform().GetChild(0)->gameObject(),
         nullptr};
  c.childRec = c.child->GetComponent<Recorder>();
  return c;
}

TEST(Instantiate, copies_children_components_and_fields_with_internal_refs_pointing_into_the_copy) {
  SceneTestContext ctx(0.1f);
  ASSERT_TRUE(ctx.LoadText(kScene));
  fb::GameObject* tmpl = ctx.scene().templates()[0];
  Recorder* outside = ctx.Get<Recorder>("Outside");
  // Loading already woke the Recorder on Outside, so its entries are dropped to leave just those
  // of the copy.
  Journal::Clear();

  // The pose given here replaces the template's own position of (9, 9, 9).
  fb::GameObject* made = fb::Instantiate(*tmpl, {5, 0, 5}, fb::math::Euler(0, 90, 0));
  ASSERT_NE(made, tmpl);
  Copy c = Describe(made);
  // Woken at once, parents first; the inactive child sleeps.
  EXPECT_EQ(Journal::Text(), "root.Awake root.OnEnable child.Awake child.OnEnable");
  EXPECT_EQ(made->name(), "Gen");
  EXPECT_EQ(c.child->name(), "Light");
  ASSERT_EQ(made->transform().childCount(), 2);
  EXPECT_FALSE(made->transform().GetChild(1)->gameObject()->activeSelf());

  // Awake already saw the final pose: the child one unit ahead of a root turned to face +x.
  EXPECT_EQ(c.rootRec->awakePosition, glm::vec3(5, 0, 5));
  EXPECT_NEAR(c.childRec->awakePosition.x, 6.0f, 1e-5f);
  EXPECT_NEAR(c.childRec->awakePosition.z, 5.0f, 1e-5f);

  EXPECT_EQ(c.rootRec->value, 3.5f);
  EXPECT_EQ(c.rootRec->number, 7);
  EXPECT_EQ(c.rootRec->point, glm::vec3(1, 2, 3));
  auto* marker = made->GetComponent<Marker>();
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->tag, 4);
  EXPECT_FALSE(marker->enabled());

  // `other` names the child object and `peer` the Recorder on it; both must lead to the copy's
  // child, not the template's.
  EXPECT_TRUE(c.rootRec->other == c.child);
  EXPECT_TRUE(c.rootRec->peer == c.childRec);
  ASSERT_EQ(c.rootRec->peers.size(), 2u);
  // "@t" in a list of Recorders means the Recorder on that object, here the copy's own root.
  EXPECT_TRUE(c.rootRec->peers[0] == c.rootRec);
  EXPECT_TRUE(c.rootRec->peers[1] == outside) << "a ref out of the template keeps its target";
  EXPECT_TRUE(c.childRec->peer == c.rootRec);

  // The template itself is untouched.
  Copy t = Describe(tmpl);
  // Remapping must write to the copy alone; a write to the source would turn the template's
  // references towards the copy.
  EXPECT_TRUE(t.rootRec->peer == t.childRec);
  EXPECT_FALSE(tmpl->activeInHierarchy());

  // Wired scene-event targets inside the copy point into the copy too.
  Journal::Clear();
  c.rootRec->onPing.Invoke();
  EXPECT_FALSE(c.child->activeSelf());
  // Both children carry the label "child", so the journal can't tell which one was switched off.
  // This check does.
  EXPECT_TRUE(t.child->activeSelf());
  EXPECT_EQ(Journal::Text(), "child.OnDisable out.Ping");
}

TEST(Instantiate, each_copy_is_its_own_and_starts_in_the_next_frame) {
  SceneTestContext ctx(0.1f);
  ASSERT_TRUE(ctx.LoadText(kScene));
  fb::GameObject* tmpl = ctx.scene().templates()[0];
  ctx.Step(1);
  Copy a = Describe(fb::Instantiate(*tmpl, {0, 0, 0}, glm::quat(1, 0, 0, 0)));
  Copy b = Describe(fb::Instantiate(*tmpl, {1, 0, 0}, glm::quat(1, 0, 0, 0)));
  // Changing one copy must not show in the other, which still has the template's 3.5.
  a.rootRec->value = 1;
  EXPECT_EQ(b.rootRec->value, 3.5f);
  EXPECT_TRUE(b.rootRec->peer == b.childRec);
  // The copies are awake but no frame has run since, so Start and Update are still to come; the
  // next step runs both.
  EXPECT_EQ(a.rootRec->updates, 0);
  ctx.Step(1);
  EXPECT_EQ(Journal::With("root.Start").size(), 2u);
  EXPECT_EQ(a.rootRec->updates, 1);
  // Outside plus three objects in each of two copies makes 7. The inactive "Off" children count,
  // the template's own objects do not.
  EXPECT_EQ(ctx.scene().liveObjectCount(), 1u + 2u * 3u);
}

TEST(Instantiate, a_live_object_copies_with_refs_into_itself_remapped) {
  SceneTestContext ctx(0.1f);
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [
    {"id": "a", "name": "A", "position": [1, 0, 0], "components": [{"type": "Recorder", "label": "a", "peer": "@a", "other": "@b"}]},
    {"id": "b", "name": "B"}]})"));
  fb::GameObject* a = ctx.Find("A");
  fb::GameObject* parent = ctx.Find("B");
  // Given a component, Instantiate copies the whole object that holds it and returns the matching
  // component on the copy.
  auto* copyRec = fb::Instantiate(*a->GetComponent<Recorder>(), &parent->transform());
  ASSERT_NE(copyRec, nullptr);
  EXPECT_NE(copyRec, a->GetComponent<Recorder>());
  EXPECT_TRUE(copyRec->peer == copyRec);
  // B is outside the copied object, so the reference stays on it, even though B is also the new
  // parent.
  EXPECT_TRUE(copyRec->other == parent);
  EXPECT_EQ(copyRec->transform().parent(), &parent->transform());
  // This call passes no pose, so the source's (1, 0, 0) is kept, as a position local to the new
  // parent.
  EXPECT_EQ(copyRec->transform().localPosition(), glm::vec3(1, 0, 0));
  EXPECT_TRUE(copyRec->gameObject()->activeInHierarchy());
}

TEST(Instantiate, under_an_inactive_parent_the_copy_sleeps) {
  SceneTestContext ctx(0.1f);
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [{"name": "Off", "active": false}],
    "templates": [{"name": "T", "components": [{"type": "Recorder"}]}]})"));
  Journal::Clear();
  fb::GameObject* made =
      fb::Instantiate(*ctx.scene().templates()[0], &ctx.Find("Off")->transform());
  // Awake is held back too, not just OnEnable, while a parent is inactive.
  EXPECT_EQ(Journal::Text(), "");
  // Switching on the parent alone is enough, so the copy's own active flag was already set. With
  // no label in the scene text, the Recorder logs under its object's name, T.
  ctx.Find("Off")->SetActive(true);
  EXPECT_EQ(Journal::Text(), "T.Awake T.OnEnable");
  EXPECT_TRUE(made->activeInHierarchy());
}

}  // namespace

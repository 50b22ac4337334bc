/*
 * Checks how an event list runs, removes and protects its handlers, first on a bare fb::Event<int>
 * and then on an event that also carries calls wired in scene data. Handlers append text to a log,
 * and each test compares the whole log, so a wrong order, a missing call and an extra call all
 * fail the same way. The bare-event tests share the global calls vector, which the fixture empties
 * before each one. The scene test reads the Journal instead and clears it by hand before each
 * invoke.
 */
#include "engine/event/Event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/event/SceneEvent.h"
#include "tests/support/ParamName.h"
#include "tests/support/Recorder.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fbtest::Journal;
using fbtest::Recorder;
using fbtest::SceneTestContext;

// Global because free functions and captureless lambdas have no object through which to reach a
// log.
std::vector<std::string> calls;

// Two of these with different names tell apart handlers that share a member function but not an
// object. OnHit and OnOther tell apart handlers that share the object.
struct Listener {
  std::string name;
  void OnHit(int n) { calls.push_back(name + ".hit" + std::to_string(n)); }
  void OnOther(int n) { calls.push_back(name + ".other" + std::to_string(n)); }
};

void FreeA(int n) { calls.push_back("freeA" + std::to_string(n)); }
void FreeB(int n) { calls.push_back("freeB" + std::to_string(n)); }

class EventTest : public ::testing::Test {
 protected:
  // The log outlives each test's fixture object, so entries from an earlier test in the same
  // process would otherwise show up here.
  void SetUp() override { calls.clear(); }
  Listener a{"a"}, b{"b"};
  int key1 = 0, key2 = 0;  // their addresses key the lambdas
  fb::Event<int> ev;
  // Mixes the kinds of handler on purpose: an event that grouped members, free functions and
  // lambdas would log a different order. kAll spells out the result of Invoke(1) on this list, so
  // change the two together.
  void AddAll() {
    ev.Add(&a, &Listener::OnHit);
    ev.Add(&FreeA);
    ev.Add(&key1, [](int n) { calls.push_back("lambda1." + std::to_string(n)); });
    ev.Add(&b, &Listener::OnHit);
    ev.Add(&a, &Listener::OnOther);
    ev.Add(&FreeB);
    ev.Add(&key2, [](int n) { calls.push_back("lambda2." + std::to_string(n)); });
  }
};

TEST_F(EventTest, runs_handlers_in_the_order_added_with_the_arguments) {
  AddAll();
  ev.Invoke(3);
  EXPECT_EQ(calls, (std::vector<std::string>{"a.hit3", "freeA3", "lambda1.3", "b.hit3", "a.other3",
                                             "freeB3", "lambda2.3"}));
}

TEST_F(EventTest, invoking_an_empty_list_does_nothing) {
  ev.Invoke(1);
  // Checked before AddAll, while nothing has been added yet.
  EXPECT_TRUE(ev.empty());
  AddAll();
  ev.Clear();
  ev.Invoke(1);
  // AddAll only registers handlers, so any entry here would come from an invoke on an empty or
  // cleared list.
  EXPECT_TRUE(calls.empty());
}

// Removal by value takes out exactly the handler that equals the one given: the same object
// with the same member function, the same free function, the same key.
struct RemoveCase {
  const char* name;
  // A plain function pointer, which the captureless lambdas in the table convert to. That is why
  // the fixture's event, listeners and keys are passed in as arguments.
  void (*remove)(fb::Event<int>&, Listener& a, Listener& b, int& key1, int& key2);
  std::vector<std::string> left;
};
// Lets gtest print a failing parameter by its name rather than as raw bytes.
std::ostream& operator<<(std::ostream& os, const RemoveCase& c) { return os << c.name; }

class EventRemove : public EventTest, public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(EventRemove, takes_out_only_the_equal_handler) {
  AddAll();
  // The fixture's own objects are passed, so the pointers given to Remove match those AddAll
  // registered.
  GetParam().remove(ev, a, b, key1, key2);
  ev.Invoke(1);
  EXPECT_EQ(calls, GetParam().left);
}

// The log of one Invoke(1) after AddAll, in the order the handlers were added.
const std::vector<std::string> kAll = {"a.hit1",   "freeA1", "lambda1.1", "b.hit1",
                                       "a.other1", "freeB1", "lambda2.1"};
// Builds the expected log by leaving out the named entries and keeping the order of the rest. The
// comparison is by content, since one side is a std::string. A misspelt name drops nothing, so
// Without({"b.hit"}) would return all seven entries.
std::vector<std::string> Without(std::initializer_list<const char*> gone) {
  std::vector<std::string> v;
  for (const auto& c : kAll) {
    bool drop = false;
    for (const char* g : gone) drop = drop || c == g;
    if (!drop) v.push_back(c);
  }
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Event, EventRemove,
    ::testing::Values(
        RemoveCase{"MemberOfOneObject",
                   [](auto& e, auto& a, auto&, auto&, auto&) { e.Remove(&a, &Listener::OnHit); },
                   Without({"a.hit1"})},
        RemoveCase{"SameMemberOtherObject",
                   [](auto& e, auto&, auto& b, auto&, auto&) { e.Remove(&b, &Listener::OnHit); },
                   Without({"b.hit1"})},
        RemoveCase{"OtherMemberSameObject",
                   [](auto& e, auto& a, auto&, auto&, auto&) { e.Remove(&a, &Listener::OnOther); },
                   Without({"a.other1"})},
        RemoveCase{"FreeFunction", [](auto& e, auto&, auto&, auto&, auto&) { e.Remove(&FreeB); },
                   Without({"freeB1"})},
        RemoveCase{"KeyedLambda", [](auto& e, auto&, auto&, auto& k1, auto&) { e.Remove(&k1); },
                   Without({"lambda1.1"})},
        RemoveCase{"NeverAdded",
                   [](auto& e, auto&, auto&, auto&, auto&) {
                     // Static, so the captureless lambda can use it. Its address differs from a
                     // and b, so the removal must find no match even though the member function is
                     // one that was added.
                     static Listener stranger{"x"};
                     static int strangerKey;
                     e.Remove(&stranger, &Listener::OnHit);
                     e.Remove(&strangerKey);
                   },
                   kAll},
        RemoveCase{"Everything",
                   [](auto& e, auto& a, auto& b, auto& k1, auto& k2) {
                     e.Remove(&a, &Listener::OnHit);
                     e.Remove(&b, &Listener::OnHit);
                     e.Remove(&a, &Listener::OnOther);
                     e.Remove(&FreeA);
                     e.Remove(&FreeB);
                     e.Remove(&k1);
                     e.Remove(&k2);
                   },
                   {}}),
    fbtest::ParamName());

TEST_F(EventTest, a_handler_added_twice_is_removed_one_copy_at_a_time) {
  ev.Add(&a, &Listener::OnHit);
  // Adding does not merge equal handlers, so the list now holds two entries.
  ev.Add(&a, &Listener::OnHit);
  ev.Remove(&a, &Listener::OnHit);
  EXPECT_EQ(ev.size(), 1u);
  // One entry in the log shows that the remaining copy still runs, and runs once.
  ev.Invoke(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"a.hit1"}));
}

// An invoke runs the list as it was when the invoke began.
TEST_F(EventTest, changes_during_an_invoke_wait_for_the_next_one) {
  // Captures this to reach ev, so the handler edits the very list that is being invoked.
  ev.Add(&key1, [this](int n) {
    calls.push_back("first" + std::to_string(n));
    ev.Remove(&key1);                 // itself
    ev.Remove(&b, &Listener::OnHit);  // one later in the list
    ev.Add(&FreeA);                   // a new one
  });
  ev.Add(&b, &Listener::OnHit);
  ev.Add(&a, &Listener::OnHit);
  // The handler for b runs although it was removed before its turn, and FreeA stays silent
  // although it was already added.
  ev.Invoke(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"first1", "b.hit1", "a.hit1"}));
  calls.clear();
  // Now the edits show: the lambda and b are gone, a keeps its place, and FreeA comes last because
  // it was added last.
  ev.Invoke(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"a.hit2", "freeA2"}));
}

TEST_F(EventTest, a_list_destroyed_by_its_own_handler_finishes_the_invoke) {
  auto owned = std::make_unique<fb::Event<int>>();
  // Captures the owning pointer by reference, so the reset destroys the event in the middle of its
  // own Invoke.
  owned->Add(&key1, [&owned](int) { owned.reset(); });
  owned->Add(&a, &Listener::OnHit);
  // The handler for a comes after the reset, so Invoke must not read the event's own members once
  // handlers have started to run.
  owned->Invoke(4);
  EXPECT_EQ(calls, (std::vector<std::string>{"a.hit4"}));
}

// Scene events: wired calls from the file first, in file order, each only while its target is
// present; then the handlers added by code.
TEST(SceneEvent, runs_wired_calls_first_and_skips_absent_targets) {
  SceneTestContext ctx(0.1f);
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [
    {"id": "src", "name": "Src", "components": [{"type": "Recorder", "onPing": [
      {"target": "@menu", "method": "SetActive", "arg": false},
      {"target": "@hud", "method": "GameObject.SetActive", "arg": true},
      {"target": "@y/Recorder", "method": "Ping"},
      {"target": "@z/Recorder", "method": "SetValue", "arg": 2.5}
    ]}]},
    {"id": "menu", "name": "Menu", "components": [{"type": "Recorder"}]},
    {"id": "hud", "name": "Hud", "active": false, "components": [{"type": "Recorder"}]},
    {"id": "y", "name": "Y", "components": [{"type": "Recorder"}]},
    {"id": "z", "name": "Z", "components": [{"type": "Recorder"}]}
  ]})"));
  // Takes the scene through a frame before the event is used, so start-up entries land in the
  // Journal ahead of the Clear below.
  ctx.Step(1);
  auto& ev = ctx.Get<Recorder>("Src")->onPing;
  int key = 0;
  ev.Add(&key, [] { Journal::Add("code"); });
  Journal::Clear();
  ev.Invoke();
  // Hud starts inactive, so its Awake and OnEnable happen inside the wired SetActive call and are
  // logged before Y.Ping. The code handler closes the list.
  EXPECT_EQ(Journal::Text(), "Menu.OnDisable Hud.Awake Hud.OnEnable Y.Ping Z.SetValue code");
  EXPECT_EQ(ctx.Get<Recorder>("Z")->value, 2.5f);

  fb::Destroy(ctx.Find("Y"));
  fb::Destroy(ctx.Find("Hud"));
  // Runs a frame after the two Destroy calls, so the targets are gone by the next invoke.
  ctx.Step(1);
  Journal::Clear();
  ev.Invoke();
  // Menu is still wired but already inactive, so switching it off again logs nothing. The calls to
  // Hud and Y are skipped because their targets no longer exist.
  EXPECT_EQ(Journal::Text(), "Z.SetValue code");
  EXPECT_FALSE(ev.empty());
}

}  // namespace

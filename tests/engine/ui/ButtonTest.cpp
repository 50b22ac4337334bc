/*
 * Drives two overlapping buttons with synthetic pointer events and counts their clicks. Each test
 * loads the same small scene, feeds one batch of events through Input::Frame and then steps the
 * scene so that the buttons react to it. The table varies where the pointer goes down and up,
 * whether both happen in one frame, and whether a button is switched off before or during the
 * press. Screen size, input and UI state are global, so the fixture sets them before the scene is
 * loaded.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/camera/Camera.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/UISystem.h"
#include "tests/support/ParamName.h"
#include "tests/support/SceneTestContext.h"

using fb::Button;
using fb::Input;
using fb::PointerEvent;

namespace {

// On a 1920 x 1080 screen canvas units are pixels. A: (860,490)-(1060,590); B, drawn over A's
// right half: (960,490)-(1160,590). Clicking A also switches "Flag" off through a wired handler.
const char* kScene = R"({"objects": [
  {"id": "flag", "name": "Flag"},
  {"id": "canvas", "name": "Canvas", "components": [{"type": "Canvas"}, {"type": "RectTransform"}],
   "children": [
     {"id": "a", "name": "A", "components": [
        {"type": "RectTransform", "sizeDelta": [200, 100]},
        {"type": "Button", "onClick": [{"target": "@flag", "method": "GameObject.SetActive", "arg": false}]}]},
     {"id": "b", "name": "B", "components": [
        {"type": "RectTransform", "anchoredPosition": [100, 0], "sizeDelta": [200, 100]},
        {"type": "Button"}]}
   ]}
]})";

// All but kOutside lie at mid-height, so x alone decides: 900 is left of B's edge at 960, 1000 is
// inside both, and 1100 is past A's edge at 1060.
const glm::vec2 kOnlyA{900, 540}, kOverlap{1000, 540}, kOnlyB{1100, 540}, kOutside{100, 100};

// Three different ways to switch a button off: its whole object, its component, or just its
// interactable flag. Each must stop clicks.
enum class Change { None, DeactivateA, DisableA, NotInteractableA, NotInteractableB };

struct ClickCase {
  const char* name;
  glm::vec2 press, release;
  bool oneFrame;  // press and release within one frame
  Change change;
  // Only the branch that spreads the press over several frames applies a mid-press change, so a
  // row must not combine this with oneFrame.
  bool changeMidPress;  // applied between press and release instead of before the press
  int clicksA, clicksB;
};

// The pixel positions in the table hold only at 1920 x 1080. TearDown returns to 1280 x 720, the
// size the layout tests also restore.
class ButtonClicks : public ::testing::TestWithParam<ClickCase> {
 protected:
  void SetUp() override {
    fb::Screen::SetSize(1920, 1080);
    Input::Reset();
    fb::UISystem::Reset();
  }
  void TearDown() override {
    fb::Screen::SetSize(1280, 720);
    Input::Reset();
  }
};

void Apply(fbtest::SceneTestContext& ctx, Change c) {
  switch (c) {
    case Change::None: break;
    case Change::DeactivateA: ctx.Find("A")->SetActive(false); break;
    case Change::DisableA: ctx.Get<Button>("A")->SetEnabled(false); break;
    case Change::NotInteractableA: ctx.Get<Button>("A")->interactable = false; break;
    case Change::NotInteractableB: ctx.Get<Button>("B")->interactable = false; break;
  }
}

}  // namespace

TEST_P(ButtonClicks, press_and_release_on_the_same_topmost_button_click_it) {
  const ClickCase& c = GetParam();
  fbtest::SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadText(kScene));
  int a = 0, b = 0;
  // Counts clicks from code, next to the handler wired in the scene text, so both kinds of
  // listener are tested by one click.
  ctx.Get<Button>("A")->onClick.Add(&a, [&a] { ++a; });
  ctx.Get<Button>("B")->onClick.Add(&b, [&b] { ++b; });
  ctx.Step(1);  // buttons start

  if (!c.changeMidPress) Apply(ctx, c.change);
  if (c.oneFrame) {
    // Both events arrive in a single batch, down first. A button that only compared its state
    // between frames would miss this tap.
    Input::Frame({{PointerEvent::Down, c.press}, {PointerEvent::Up, c.release}});
    ctx.Step(1);
  } else {
    Input::Frame({{PointerEvent::Down, c.press}});
    ctx.Step(1);
    if (c.changeMidPress) Apply(ctx, c.change);
    // The pointer travels in a frame of its own, so the button gets to see it leave or stay before
    // the release comes.
    Input::Frame({{PointerEvent::Move, c.release}});
    ctx.Step(1);
    Input::Frame({{PointerEvent::Up, c.release}});
    ctx.Step(1);
  }
  Input::Frame({});
  ctx.Step(2);  // nothing more arrives later
  EXPECT_EQ(a, c.clicksA);
  EXPECT_EQ(b, c.clicksB);
  // Only A is wired to the flag. When B wins the overlap, A's count is 0 and the flag must stay
  // active.
  EXPECT_EQ(ctx.Find("Flag")->activeSelf(), c.clicksA == 0) << "wired handler runs with the click";
}

// Two pairs of rows deserve care. Pressing A at x = 900 and releasing at 1000 stays inside A, yet
// B is on top there, so neither is clicked. When B is not interactable it no longer blocks the
// pointer, and a click at 1000 reaches A underneath.
INSTANTIATE_TEST_SUITE_P(
    Cases, ButtonClicks,
    ::testing::Values(
        ClickCase{"inside", kOnlyA, kOnlyA, false, Change::None, false, 1, 0},
        ClickCase{"drag_within", kOnlyA, {870, 500}, false, Change::None, false, 1, 0},
        ClickCase{"one_frame_tap", kOnlyA, kOnlyA, true, Change::None, false, 1, 0},
        ClickCase{"release_outside", kOnlyA, kOutside, false, Change::None, false, 0, 0},
        ClickCase{"press_outside", kOutside, kOnlyA, false, Change::None, false, 0, 0},
        ClickCase{"release_on_other_button", kOnlyA, kOnlyB, false, Change::None, false, 0, 0},
        ClickCase{"overlap_topmost_wins", kOverlap, kOverlap, false, Change::None, false, 0, 1},
        ClickCase{"release_where_other_is_on_top", kOnlyA, kOverlap, false, Change::None, false, 0,
                  0},
        ClickCase{"inactive", kOnlyA, kOnlyA, false, Change::DeactivateA, false, 0, 0},
        ClickCase{"disabled", kOnlyA, kOnlyA, false, Change::DisableA, false, 0, 0},
        ClickCase{"not_interactable", kOnlyA, kOnlyA, false, Change::NotInteractableA, false, 0, 0},
        ClickCase{"covered_by_a_dead_button", kOverlap, kOverlap, false, Change::NotInteractableB,
                  false, 1, 0},
        ClickCase{"deactivated_while_pressed", kOnlyA, kOnlyA, false, Change::DeactivateA, true, 0,
                  0},
        ClickCase{"made_not_interactable_while_pressed", kOnlyA, kOnlyA, false,
                  Change::NotInteractableA, true, 0, 0}),
    fbtest::ParamName());

// Borrows the fixture for its setup only. As a TEST_F it runs once, outside the table, and must
// not call GetParam.
TEST_F(ButtonClicks, pressed_shows_while_held_and_one_click_per_release) {
  fbtest::SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadText(kScene));
  int a = 0;
  Button* button = ctx.Get<Button>("A");
  button->onClick.Add(&a, [&a] { ++a; });
  ctx.Step(1);
  Input::Frame({{PointerEvent::Down, kOnlyA}});
  ctx.Step(1);
  EXPECT_TRUE(button->pressed());
  // A frame without events is not a release: the button has to remember the press until an Up
  // arrives.
  Input::Frame({});
  ctx.Step(1);
  EXPECT_TRUE(button->pressed());
  Input::Frame({{PointerEvent::Up, kOnlyA}});
  ctx.Step(1);
  EXPECT_FALSE(button->pressed());
  Input::Frame({{PointerEvent::Up, kOnlyA}});  // a stray release clicks nothing
  ctx.Step(1);
  EXPECT_EQ(a, 1);
}

/*
 * Drives the start menu's side selector through small scenes and checks its state after each call
 * and frame. Left and Right shift the target angle by a half turn and flip the side at once, while
 * the turntable catches up over later frames, so a test's frame length decides how far it has
 * turned. The start event then undoes the menu: the camera regains its scene offset, the maniac
 * leaves the turntable, and the selector is gone a frame later.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "game/control/CameraFollow.h"
#include "game/core/GameController.h"
#include "game/ui/CharacterSelector.h"
#include "tests/support/ParamName.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fb::CharacterSelector;
using fbtest::SceneTestContext;

// A turntable holding a kid model (facing the viewer at 0 degrees) and the maniac model behind
// it, the two start controls and the follow camera.
const char* kMenu = R"({"objects": [
  {"id": "game", "name": "Game", "components": [{"type": "GameController"}]},
  {"id": "camera", "name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera"},
    {"type": "CameraFollow", "offset": [0.5, 8, -6]}]},
  {"id": "table", "name": "Characters", "position": [2, 0, 3], "children": [
    {"name": "KidModel", "position": [0, 0, 0.5]},
    {"id": "maniac", "name": "ManiacModel", "position": [0, 0, -0.5], "rotation": [0, 180, 0], "components": [
      {"type": "Animator"}, {"type": "Character", "animator": "@maniac"}, {"type": "Maniac", "character": "@maniac"}]}]},
  {"id": "btnManiac", "name": "BtnManiac"},
  {"id": "btnKid", "name": "BtnKid", "active": false},
  {"name": "Selector", "components": [{"type": "CharacterSelector", "characters": "@table",
    "btnManiac": "@btnManiac", "btnKid": "@btnKid", "cam": "@camera"}]}
]})";

// Loads the menu scene and runs one frame, so the selector has started before a test touches it.
// sel and cam point into the scene held by ctx and stay null when loading fails, which is why
// tests assert ok first.
struct Menu {
  explicit Menu(float dt = 1.0f / 60.0f) : ctx(dt) {
    ok = ctx.LoadText(kMenu);
    if (!ok) return;
    ctx.Step(1);
    sel = ctx.Get<CharacterSelector>("Selector");
    cam = ctx.Get<fb::CameraFollow>("Camera");
  }
  bool Active(const char* n) { return ctx.Find(n)->activeSelf(); }
  SceneTestContext ctx;
  bool ok = false;
  CharacterSelector* sel = nullptr;
  fb::CameraFollow* cam = nullptr;
};

TEST(CharacterSelector, starts_on_the_kid_side_with_the_menu_camera_offset) {
  Menu m;
  ASSERT_TRUE(m.ok);
  // Only btnKid is inactive in the scene text, so the two button checks prove that startup swaps
  // them.
  EXPECT_FALSE(m.Active("BtnManiac"));
  EXPECT_TRUE(m.Active("BtnKid"));
  EXPECT_EQ(m.cam->offset, glm::vec3(0.5f, 2.9f, -2.4f));
  EXPECT_EQ(m.sel->offset, glm::vec3(0.5f, 8, -6));
}

TEST(CharacterSelector, left_at_rest_switches_side_at_once_and_turns_over_the_next_frames) {
  Menu m(0.05f);
  ASSERT_TRUE(m.ok);
  m.sel->Left();
  EXPECT_TRUE(m.sel->isManiac);
  EXPECT_EQ(m.sel->targetYRot, -180.0f);
  EXPECT_TRUE(m.Active("BtnManiac"));
  EXPECT_FALSE(m.Active("BtnKid"));
  EXPECT_EQ(m.sel->yRot, 0.0f);
  // Each frame covers dt x 10 = half of what is left.
  m.ctx.Step(1);
  EXPECT_FLOAT_EQ(m.sel->yRot, -90.0f);
  m.ctx.Step(1);
  EXPECT_FLOAT_EQ(m.sel->yRot, -135.0f);
  const glm::quat expected = fb::math::Euler(0.0f, -135.0f, 0.0f);
  // A quaternion and its negative describe the same rotation, so the absolute dot product is
  // compared with 1.
  EXPECT_NEAR(std::fabs(glm::dot(m.ctx.Find("Characters")->transform().rotation(), expected)), 1.0f,
              1e-5f);
}

TEST(CharacterSelector, a_frame_of_a_tenth_second_lands_exactly_on_the_target) {
  Menu m(0.1f);
  ASSERT_TRUE(m.ok);
  // At 0.1 s the covered fraction is 0.1 x 10 = 1, so one frame must end on the target itself; the
  // check allows no tolerance.
  m.sel->yRot = 0.3f;
  m.sel->targetYRot = 180.1f;
  m.ctx.Step(1);
  EXPECT_EQ(m.sel->yRot, 180.1f);
}

// A new half turn needs the turntable within 20 degrees of its target.
struct GuardRow {
  const char* name;
  float yRot;
  bool right;
  bool accepted;
};

class CharacterSelectorGuard : public ::testing::TestWithParam<GuardRow> {};

TEST_P(CharacterSelectorGuard, turn_is_accepted_only_near_the_target) {
  const GuardRow& r = GetParam();
  Menu m;
  ASSERT_TRUE(m.ok);
  // Poses the selector as if one right half turn had been taken; the distance of yRot from 180
  // then decides.
  m.sel->targetYRot = 180.0f;
  m.sel->isManiac = true;
  m.sel->yRot = r.yRot;
  if (r.right)
    m.sel->Right();
  else
    m.sel->Left();
  // The side starts true, so an accepted turn leaves it false. The target moves from 180 to 360
  // for right or 0 for left; a refused turn changes neither.
  EXPECT_EQ(m.sel->isManiac, !r.accepted);
  EXPECT_EQ(m.sel->targetYRot, r.accepted ? (r.right ? 360.0f : 0.0f) : 180.0f);
}

// The limit is inclusive: 180 - 160 = 20 is accepted, 180 - 159.99 = 20.01 is refused.
INSTANTIATE_TEST_SUITE_P(
    Edges, CharacterSelectorGuard,
    ::testing::Values(GuardRow{"right_exactly_20_short", 160.0f, true, true},
                      GuardRow{"right_just_over_20_short", 159.99f, true, false},
                      GuardRow{"left_exactly_20_past", 200.0f, false, true},
                      GuardRow{"left_just_over_20_past", 200.01f, false, false},
                      GuardRow{"right_mid_turn", 90.0f, true, false}),
    fbtest::ParamName());

TEST(CharacterSelector, target_is_never_wrapped) {
  // Frames of 0.1 s finish each turn in one step; a turntable still far from its target would
  // refuse the next Right.
  Menu m(0.1f);
  ASSERT_TRUE(m.ok);
  for (float expected : {180.0f, 360.0f, 540.0f, 720.0f}) {
    m.sel->Right();
    m.ctx.Step(1);
    EXPECT_EQ(m.sel->targetYRot, expected);
  }
  EXPECT_FALSE(m.sel->isManiac);  // four flips
}

TEST(CharacterSelector, match_start_restores_the_camera_frees_the_maniac_and_clears_away) {
  Menu m;
  ASSERT_TRUE(m.ok);
  m.sel->Right();
  // Five frames of 1/60 s each cover a sixth of what is left, leaving 180 x (5/6)^5, about 72
  // degrees. The maniac is therefore caught mid-turn, in a pose the scene text does not contain.
  m.ctx.Step(5);
  const glm::vec3 maniacPos = m.ctx.Find("ManiacModel")->transform().position();
  const glm::quat maniacRot = m.ctx.Find("ManiacModel")->transform().rotation();
  fb::GameController::instance->onStartGame.Invoke();

  EXPECT_EQ(m.ctx.log->Count("Game started"), 1u);
  for (const auto& l : m.ctx.log->lines) {
    if (l.text == "Game started") {
      EXPECT_EQ(l.level, fb::LogLevel::Error);
      EXPECT_EQ(l.context, "");
    }
  }
  EXPECT_EQ(m.cam->offset, glm::vec3(0.5f, 8, -6));
  fb::Transform& maniac = m.ctx.Find("ManiacModel")->transform();
  // With no parent the maniac stays visible when the turntable is hidden, and its world pose must
  // survive the detaching.
  EXPECT_EQ(maniac.parent(), nullptr);
  EXPECT_LT(glm::length(maniac.position() - maniacPos), 1e-4f);
  EXPECT_NEAR(std::fabs(glm::dot(maniac.rotation(), maniacRot)), 1.0f, 1e-5f);
  EXPECT_FALSE(m.Active("Characters"));
  EXPECT_TRUE(m.Active("ManiacModel"));
  m.ctx.Step(1);
  EXPECT_EQ(m.ctx.Find("Selector")->GetComponent<CharacterSelector>(), nullptr);
  // A later start event finds no selector left behind.
  fb::GameController::instance->onStartGame.Invoke();
  EXPECT_EQ(m.ctx.log->Count("Game started"), 1u);
}

}  // namespace

namespace {

// A selector whose scene set neither the camera nor the turntable still switches sides and
// clears itself away when the match starts.
TEST(CharacterSelector, without_camera_or_turntable_it_still_switches_and_clears_away) {
  SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [
    {"name": "Game", "components": [{"type": "GameController"}]},
    {"id": "btnManiac", "name": "BtnManiac"},
    {"id": "btnKid", "name": "BtnKid"},
    {"name": "Selector", "components": [{"type": "CharacterSelector", "btnManiac": "@btnManiac",
      "btnKid": "@btnKid"}]}]})"));
  ctx.Step(1);
  EXPECT_FALSE(ctx.Find("BtnManiac")->activeSelf());
  ctx.Get<CharacterSelector>("Selector")->Right();
  // These frames run the turning step with no turntable to rotate.
  ctx.Step(3);
  EXPECT_TRUE(ctx.Find("BtnManiac")->activeSelf());
  EXPECT_FALSE(ctx.Find("BtnKid")->activeSelf());
  fb::GameController::instance->onStartGame.Invoke();
  ctx.Step(1);
  EXPECT_EQ(ctx.log->Count("Game started"), 1u);
  EXPECT_EQ(ctx.Find("Selector")->GetComponent<CharacterSelector>(), nullptr);
}

}  // namespace

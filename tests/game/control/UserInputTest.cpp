/*
 * Feeds pointer events through the input queue and checks how a swipe steers a character. Each
 * Frame call pushes events, opens an input frame and steps the scene once, after which the tests
 * read the character's movement state. The direction comes from the press point to the current
 * pointer position, so the press point has to outlast frames that bring no events.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/math/Math.h"
#include "game/control/UserInput.h"
#include "game/core/Character.h"
#include "tests/support/ParamName.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fb::PointerEvent;

// A steered character; frames of 0.04 s so that the heading snaps to the input each frame.
struct SwipeRig {
  // Input state is static and would leak from one test into the next, hence the reset here and in
  // the destructor. The step lets the components start before the first event.
  SwipeRig() : ctx(0.04f) {
    fb::Input::Reset();
    fb::Scene& scene = ctx.Empty();
    fb::GameObject* go = scene.CreateGameObject("Kid");
    ch = go->AddComponent<fb::Character>();
    input = go->AddComponent<fb::UserInput>();
    input->character = ch;
    ctx.Step(1);
  }
  ~SwipeRig() { fb::Input::Reset(); }
  // Events are pushed before BeginFrame so that the step that follows already sees them.
  void Frame(std::vector<PointerEvent> events) {
    for (const auto& e : events) fb::Input::Push(e);
    fb::Input::BeginFrame();
    ctx.Step(1);
  }
  glm::vec3 Heading() const { return ch->inputVelocity / ch->moveSpeed; }

  fbtest::SceneTestContext ctx;
  fb::Character* ch = nullptr;
  fb::UserInput* input = nullptr;
};

void ExpectDirection(const glm::vec3& actual, const glm::vec3& expected) {
  EXPECT_NEAR(glm::distance(actual, expected), 0.0f, 1e-4f)
      << "(" << actual.x << ", " << actual.y << ", " << actual.z << ")";
}

TEST(UserInput, press_frame_gives_no_direction) {
  SwipeRig rig;
  rig.Frame({{PointerEvent::Down, {640, 360}}});
  EXPECT_EQ(rig.input->mouseStartPositionMouse, glm::vec3(640, 360, 0));
  EXPECT_FALSE(rig.ch->isMoving);
}

// The screen maps onto the ground without regard to camera or facing: right is +x, up is +z.
struct DragRow {
  const char* name;
  glm::vec2 drag;
  glm::vec3 heading;
};

class SwipeDirection : public ::testing::TestWithParam<DragRow> {};

TEST_P(SwipeDirection, drag_picks_world_direction) {
  const DragRow& row = GetParam();
  SwipeRig rig;
  rig.Frame({{PointerEvent::Down, {400, 300}}});
  rig.Frame({{PointerEvent::Move, glm::vec2(400, 300) + row.drag}});
  EXPECT_TRUE(rig.ch->isMoving);
  ExpectDirection(rig.Heading(), row.heading);
}

// Drags of 1 and of 200 units give the same unit heading: only the direction of a drag counts, not
// its length.
INSTANTIATE_TEST_SUITE_P(Drags, SwipeDirection,
                         ::testing::Values(DragRow{"Right", {50, 0}, {1, 0, 0}},
                                           DragRow{"Up", {0, 3}, {0, 0, 1}},
                                           DragRow{"Left", {-200, 0}, {-1, 0, 0}},
                                           DragRow{"Down", {0, -1}, {0, 0, -1}}),
                         fbtest::ParamName());

// Two frames without events keep the character running, which a drag measured from the previous
// frame would not. Moving to x = 390 lies 10 left of the press at 400, so the heading reverses.
TEST(UserInput, holding_still_keeps_running_and_dragging_back_reverses) {
  SwipeRig rig;
  rig.Frame({{PointerEvent::Down, {400, 300}}});
  rig.Frame({{PointerEvent::Move, {460, 300}}});
  rig.Frame({});
  rig.Frame({});
  EXPECT_TRUE(rig.ch->isMoving);
  ExpectDirection(rig.Heading(), {1, 0, 0});
  rig.Frame({{PointerEvent::Move, {390, 300}}});
  ExpectDirection(rig.Heading(), {-1, 0, 0});
}

TEST(UserInput, lifting_stops_in_that_frame_and_press_point_is_kept) {
  SwipeRig rig;
  rig.Frame({{PointerEvent::Down, {400, 300}}});
  rig.Frame({{PointerEvent::Move, {400, 360}}});
  ASSERT_TRUE(rig.ch->isMoving);
  rig.Frame({{PointerEvent::Up, {400, 360}}});
  EXPECT_FALSE(rig.ch->isMoving);
  EXPECT_EQ(rig.ch->inputVelocity, glm::vec3(0.0f));
  EXPECT_EQ(rig.input->mouseStartPositionMouse, glm::vec3(400, 300, 0));
}

TEST(UserInput, caught_character_ignores_swipes_until_freed) {
  SwipeRig rig;
  rig.Frame({{PointerEvent::Down, {400, 300}}});
  rig.ch->SetIsDead(true);
  rig.Frame({{PointerEvent::Move, {500, 300}}});
  EXPECT_FALSE(rig.ch->isMoving);
  rig.ch->SetIsDead(false);
  // No new event arrives here: the pointer still rests 100 right of the press point, and that
  // alone sets the freed character running.
  rig.Frame({});
  EXPECT_TRUE(rig.ch->isMoving);
  ExpectDirection(rig.Heading(), {1, 0, 0});
}

// Calls ApplyForward directly with two points. A difference of about 0.000001 is treated as no
// drag, while 0.01 already starts movement.
TEST(UserInput, tiny_drag_counts_as_none) {
  SwipeRig rig;
  rig.input->ApplyForward({1, 1, 0}, {1, 1, 0});
  EXPECT_FALSE(rig.ch->isMoving);
  rig.input->ApplyForward({1.000001f, 1, 0}, {1, 1, 0});
  EXPECT_FALSE(rig.ch->isMoving);
  rig.input->ApplyForward({1.01f, 1, 0}, {1, 1, 0});
  EXPECT_TRUE(rig.ch->isMoving);
}

}  // namespace

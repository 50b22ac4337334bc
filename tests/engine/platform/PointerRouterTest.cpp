// The window's mouse and touch events as the game's one pointer: which press counts, where it
// lands in pixels (high-density screens, bottom-left origin), and what is dropped.
#include <gtest/gtest.h>

#include <vector>

#include "engine/platform/PointerRouter.h"

namespace {

using fb::PointerEvent;
using fb::platform::PointerRouter;

constexpr int kLeft = 1, kRight = 3;

struct Recorder {
  std::vector<PointerEvent> events;
  PointerRouter router{[this](const PointerEvent& e) { events.push_back(e); }};
  Recorder() { router.SetSizes({640, 360}, {1280, 720}); }  // a 2x high-density screen
};

void ExpectEvent(const PointerEvent& e, PointerEvent::Kind kind, glm::vec2 at) {
  EXPECT_EQ(e.kind, kind);
  EXPECT_FLOAT_EQ(e.position.x, at.x);
  EXPECT_FLOAT_EQ(e.position.y, at.y);
}

TEST(PointerRouter, window_units_become_drawable_pixels_from_the_bottom_left) {
  Recorder r;
  r.router.MouseDown(kLeft, {0, 0}, false, false);          // top left corner
  r.router.MouseMove({320, 90}, false);
  r.router.MouseUp(kLeft, {640, 360}, false);               // bottom right corner
  ASSERT_EQ(r.events.size(), 3u);
  ExpectEvent(r.events[0], PointerEvent::Down, {0, 720});
  ExpectEvent(r.events[1], PointerEvent::Move, {640, 540});
  ExpectEvent(r.events[2], PointerEvent::Up, {1280, 0});
}

TEST(PointerRouter, fingers_are_fractions_of_the_window) {
  Recorder r;
  r.router.FingerDown(7, {0.25f, 0.25f}, false);
  r.router.FingerUp(7, {1.0f, 1.0f});
  ASSERT_EQ(r.events.size(), 2u);
  ExpectEvent(r.events[0], PointerEvent::Down, {320, 540});
  ExpectEvent(r.events[1], PointerEvent::Up, {1280, 0});
}

TEST(PointerRouter, only_the_first_finger_steers_until_it_lifts) {
  Recorder r;
  r.router.FingerDown(1, {0.5f, 0.5f}, false);
  r.router.FingerDown(2, {0.1f, 0.1f}, false);  // a second finger: ignored
  r.router.FingerMove(2, {0.2f, 0.2f});
  r.router.FingerMove(1, {0.6f, 0.5f});
  r.router.FingerUp(2, {0.2f, 0.2f});
  EXPECT_TRUE(r.router.held());
  r.router.FingerUp(1, {0.6f, 0.5f});
  EXPECT_FALSE(r.router.held());
  r.router.FingerDown(2, {0.3f, 0.5f}, false);  // now a new first finger
  ASSERT_EQ(r.events.size(), 4u);
  EXPECT_EQ(r.events[0].kind, PointerEvent::Down);
  ExpectEvent(r.events[1], PointerEvent::Move, {768, 360});
  EXPECT_EQ(r.events[2].kind, PointerEvent::Up);
  ExpectEvent(r.events[3], PointerEvent::Down, {384, 360});
}

TEST(PointerRouter, a_tap_is_not_counted_again_as_the_platforms_mouse_click) {
  Recorder r;
  r.router.FingerDown(3, {0.5f, 0.5f}, false);
  r.router.MouseDown(kLeft, {320, 180}, true, false);
  r.router.MouseMove({330, 180}, true);
  r.router.MouseUp(kLeft, {330, 180}, true);
  r.router.FingerUp(3, {0.5f, 0.5f});
  r.router.MouseDown(kLeft, {320, 180}, true, false);
  r.router.MouseUp(kLeft, {320, 180}, true);
  ASSERT_EQ(r.events.size(), 2u);
  EXPECT_EQ(r.events[0].kind, PointerEvent::Down);
  EXPECT_EQ(r.events[1].kind, PointerEvent::Up);
}

TEST(PointerRouter, mouse_and_touch_do_not_share_a_press) {
  Recorder r;
  r.router.MouseDown(kLeft, {10, 10}, false, false);
  r.router.FingerDown(1, {0.5f, 0.5f}, false);   // the mouse holds the pointer
  r.router.FingerUp(1, {0.5f, 0.5f});
  r.router.MouseDown(kRight, {10, 10}, false, false);  // other buttons are not the pointer
  r.router.MouseUp(kRight, {10, 10}, false);
  r.router.MouseUp(kLeft, {12, 10}, false);
  ASSERT_EQ(r.events.size(), 2u);
  EXPECT_EQ(r.events[0].kind, PointerEvent::Down);
  EXPECT_EQ(r.events[1].kind, PointerEvent::Up);
}

TEST(PointerRouter, a_blocked_press_is_never_held_and_its_release_is_dropped) {
  Recorder r;
  r.router.MouseDown(kLeft, {10, 10}, false, /*blocked=*/true);
  EXPECT_FALSE(r.router.held());
  r.router.MouseUp(kLeft, {10, 10}, false);
  r.router.FingerDown(1, {0.5f, 0.5f}, /*blocked=*/true);
  r.router.FingerUp(1, {0.5f, 0.5f});
  EXPECT_TRUE(r.events.empty());
}

TEST(PointerRouter, release_lets_go_of_a_held_press_once_at_its_last_position) {
  Recorder r;
  r.router.FingerDown(4, {0.5f, 0.5f}, false);
  r.router.FingerMove(4, {0.75f, 0.5f});
  r.router.Release();
  r.router.Release();
  r.router.FingerUp(4, {0.8f, 0.5f});  // the finger lifts later: already let go
  ASSERT_EQ(r.events.size(), 3u);
  ExpectEvent(r.events[2], PointerEvent::Up, {960, 360});
  EXPECT_FALSE(r.router.held());
}

// The default sink is the game's input: a press and release in one frame click.
TEST(PointerRouter, feeds_the_games_input_by_default) {
  fb::Input::Reset();
  PointerRouter router;
  router.SetSizes({1280, 720}, {1280, 720});
  router.MouseDown(kLeft, {100, 700}, false, false);
  fb::Input::BeginFrame();
  EXPECT_TRUE(fb::Input::GetMouseButtonDown(0));
  EXPECT_FLOAT_EQ(fb::Input::mousePosition().x, 100.0f);
  EXPECT_FLOAT_EQ(fb::Input::mousePosition().y, 20.0f);
  router.MouseUp(kLeft, {100, 700}, false);
  fb::Input::BeginFrame();
  EXPECT_TRUE(fb::Input::GetMouseButtonUp(0));
  fb::Input::Reset();
}

}  // namespace

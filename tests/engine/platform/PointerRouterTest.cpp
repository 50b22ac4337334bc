// The window's mouse and touch events as the game's one pointer: which press counts, where it
// lands in pixels (high-density screens, bottom-left origin), and what is dropped.
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <vector>

#include <imgui.h>

#include "engine/platform/PointerRouter.h"
#include "engine/render/PauseOverlay.h"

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
  r.router.MouseDown(kLeft, {0, 0}, false, false);  // top left corner
  r.router.MouseMove({320, 90}, false);
  r.router.MouseUp(kLeft, {640, 360}, false);  // bottom right corner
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
  r.router.FingerDown(1, {0.5f, 0.5f}, false);  // the mouse holds the pointer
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

// ImGui headless, as big as the recorder's window in window units (ImGui's units).
class PointerRouterImGui : public ::testing::Test {
 protected:
  void SetUp() override {
    _imgui = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(640, 360);
    io.DeltaTime = 1.0f / 60.0f;
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  void TearDown() override { ImGui::DestroyContext(_imgui); }

  struct Seen {
    ImVec2 mouse;
    bool down, clicked, released;
  };
  // One ImGui frame as the window runs it: the backend reports no mouse, the router feeds its
  // finger, then `draw` runs inside the frame.
  Seen Frame(const std::function<void()>& draw = {}) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    io.MouseDown[0] = false;
    r.router.FeedImGui(io);
    ImGui::NewFrame();
    Seen seen{ImGui::GetMousePos(), ImGui::IsMouseDown(0), ImGui::IsMouseClicked(0),
              ImGui::IsMouseReleased(0)};
    if (draw) draw();
    ImGui::Render();
    return seen;
  }
  static bool Hovers(const Seen& s) { return ImGui::IsMousePosValid(&s.mouse); }

  Recorder r;
  ImGuiContext* _imgui = nullptr;
};

TEST_F(PointerRouterImGui, the_first_finger_is_imguis_mouse_in_window_units) {
  Frame();
  r.router.FingerDown(5, {0.25f, 0.5f}, false);
  Seen pressed = Frame();
  EXPECT_TRUE(pressed.clicked);
  EXPECT_FLOAT_EQ(pressed.mouse.x, 160.0f);  // window units, top left origin: not drawable pixels
  EXPECT_FLOAT_EQ(pressed.mouse.y, 180.0f);
  r.router.FingerDown(6, {0.9f, 0.9f}, false);  // a second finger moves nothing
  r.router.FingerMove(6, {0.8f, 0.8f});
  r.router.FingerMove(5, {0.5f, 0.25f});
  Seen dragged = Frame();
  EXPECT_TRUE(dragged.down);
  EXPECT_FALSE(dragged.clicked);
  EXPECT_FLOAT_EQ(dragged.mouse.x, 320.0f);
  EXPECT_FLOAT_EQ(dragged.mouse.y, 90.0f);
  r.router.FingerUp(6, {0.8f, 0.8f});
  EXPECT_TRUE(Frame().down);
  r.router.FingerUp(5, {0.75f, 0.25f});
  Seen lifted = Frame();
  EXPECT_TRUE(lifted.released);
  EXPECT_FLOAT_EQ(lifted.mouse.x, 480.0f);  // the lift is still where it happened
  Seen after = Frame();
  EXPECT_FALSE(after.down);
  EXPECT_FALSE(Hovers(after)) << "a lifted finger keeps hovering at " << after.mouse.x << ","
                              << after.mouse.y;
  // The game saw the same finger alone.
  ASSERT_EQ(r.events.size(), 3u);
  ExpectEvent(r.events[1], PointerEvent::Move, {640, 540});
  EXPECT_EQ(r.events[2].kind, PointerEvent::Up);
}

TEST_F(PointerRouterImGui, a_tap_within_one_frame_is_held_one_frame_and_released_in_place) {
  Frame();
  r.router.FingerDown(1, {0.5f, 0.5f}, false);
  r.router.FingerUp(1, {0.5f, 0.5f});
  Seen first = Frame();
  EXPECT_TRUE(first.clicked);
  Seen second = Frame();
  EXPECT_TRUE(second.released);
  EXPECT_TRUE(Hovers(second));
  EXPECT_FALSE(Hovers(Frame()));
}

TEST_F(PointerRouterImGui, the_mouse_moving_on_its_own_takes_imgui_back) {
  r.router.FingerDown(1, {0.5f, 0.5f}, false);
  r.router.MouseMove({10, 10}, true);  // made from the touch: the finger keeps ImGui
  r.router.FingerUp(1, {0.5f, 0.5f});
  EXPECT_TRUE(r.router.touchDrivesImGui());
  r.router.MouseMove({10, 10}, false);
  EXPECT_FALSE(r.router.touchDrivesImGui());
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2(10, 10);
  io.MouseDown[0] = true;
  r.router.FeedImGui(io);
  EXPECT_FLOAT_EQ(io.MousePos.x, 10.0f);
  EXPECT_TRUE(io.MouseDown[0]);
}

// The match is paused, so the game takes no press; a tap on the box still picks a button.
TEST_F(PointerRouterImGui, a_tap_works_the_pause_box_while_the_game_sees_nothing) {
  using fb::render::PauseChoice;
  auto tap = [&](glm::vec2 f) {
    PauseChoice got = PauseChoice::None;
    auto draw = [&] {
      PauseChoice c = fb::render::DrawPauseOverlay();
      if (c != PauseChoice::None) got = c;
    };
    r.router.FingerDown(1, f, /*blocked=*/true);
    r.router.FingerUp(1, f);
    Frame(draw);
    Frame(draw);
    Frame(draw);
    return got;
  };
  Frame([] { fb::render::DrawPauseOverlay(); });
  bool continued = false, quit = false;
  for (float y = 0.1f; y <= 0.9f; y += 0.02f)
    for (float x = 0.3f; x <= 0.7f; x += 0.02f) {
      PauseChoice c = tap({x, y});
      continued |= c == PauseChoice::Continue;
      quit |= c == PauseChoice::Quit;
    }
  EXPECT_TRUE(continued) << "no tap continues";
  EXPECT_TRUE(quit) << "no tap quits";
  EXPECT_EQ(tap({0.05f, 0.05f}), PauseChoice::None);
  EXPECT_EQ(tap({0.95f, 0.5f}), PauseChoice::None);
  EXPECT_TRUE(r.events.empty());
}

// What the window asks before a finger press reaches the game.
TEST_F(PointerRouterImGui, a_press_is_imguis_only_over_a_window_shown_last_frame) {
  auto window = [] {
    ImGui::SetNextWindowPos(ImVec2(400, 40));
    ImGui::SetNextWindowSize(ImVec2(200, 150));
    ImGui::Begin("Inspector");
    ImGui::Text("entity");
    ImGui::End();
  };
  Frame(window);
  EXPECT_TRUE(fb::platform::ImGuiTakesPressAt({500, 100}));
  EXPECT_FALSE(
      fb::platform::ImGuiTakesPressAt({300, 100}));  // where ImGui's unused fallback window sits
  EXPECT_FALSE(fb::platform::ImGuiTakesPressAt({500, 300}));
  Frame();  // the window closed
  EXPECT_FALSE(fb::platform::ImGuiTakesPressAt({500, 100}));
  Frame([] {
    ImGui::OpenPopup("Sure?");
    if (ImGui::BeginPopupModal("Sure?")) ImGui::EndPopup();
  });
  EXPECT_TRUE(fb::platform::ImGuiTakesPressAt({20, 340})) << "a modal popup takes every press";
}

TEST(PointerRouterNoImGui, no_context_takes_no_press) {
  EXPECT_FALSE(fb::platform::ImGuiTakesPressAt({0, 0}));
}

}  // namespace

// The window's event pump and the frame loop, against a real SDL window (an X display when there
// is one, SDL's offscreen driver otherwise).
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "engine/platform/FrameLoop.h"
#include "engine/platform/Window.h"

#include "tests/support/ParamName.h"
#include "tests/support/WindowSuite.h"

namespace {

class WindowPump : public fbtest::WindowSuite<64> {
 protected:
  void SetUp() override {
    ASSERT_NE(window, nullptr) << "no window: " << openError;
    window->Pump();  // whatever the window system said on opening
  }

  static void Send(Uint8 windowEvent) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = windowEvent;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
};

// A browser tab that comes back delivers its "hidden" and "shown" in the same first frame; the
// window is back by the end of that pump, but the player was away and the match must pause.
struct AwayCase {
  const char* name;
  std::vector<Uint8> events;
  bool wentAway;
  bool inactiveAfter;
};

class WindowAway : public WindowPump, public ::testing::WithParamInterface<AwayCase> {};

TEST_P(WindowAway, a_pump_reports_leaving_even_when_the_window_is_back) {
  const AwayCase& c = GetParam();
  for (Uint8 e : c.events) Send(e);
  fb::platform::WindowEvents ev = window->Pump();
  EXPECT_EQ(ev.wentAway, c.wentAway);
  EXPECT_EQ(window->inactive(), c.inactiveAfter);
  // The next pump starts afresh.
  Send(SDL_WINDOWEVENT_SHOWN);
  Send(SDL_WINDOWEVENT_FOCUS_GAINED);
  EXPECT_FALSE(window->Pump().wentAway);
  EXPECT_FALSE(window->inactive());
}

INSTANTIATE_TEST_SUITE_P(
    Events, WindowAway,
    ::testing::Values(
        AwayCase{"nothing", {}, false, false},
        AwayCase{"hidden_then_shown", {SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_SHOWN}, true, false},
        AwayCase{"focus_lost_then_gained",
                 {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED},
                 true,
                 false},
        AwayCase{"minimised", {SDL_WINDOWEVENT_MINIMIZED}, true, true},
        AwayCase{"shown_only", {SDL_WINDOWEVENT_SHOWN}, false, false}),
    fbtest::ParamName());

// The desktop loop plays frames until one says stop, then finishes once, and the program's exit
// code is what the finish returned.
TEST(FrameLoop, plays_until_a_frame_says_stop_then_finishes_once) {
  std::vector<std::string> calls;
  int frames = 0;
  const int code = fb::platform::RunFrameLoop(
      [&] {
        calls.push_back("frame");
        return ++frames < 3;
      },
      [&] {
        calls.push_back("finished");
        return 7;
      });
  EXPECT_EQ(code, 7);
  EXPECT_EQ(calls, (std::vector<std::string>{"frame", "frame", "frame", "finished"}));
}

}  // namespace

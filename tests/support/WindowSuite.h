#pragma once
// A test suite that shares one real SDL window with its GL context (Mesa's software renderer: an
// X display when there is one, SDL's offscreen driver otherwise). Only for the test programs
// that link the screen (the render tests).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/platform/Window.h"

namespace fbtest {

// The window is `Size` x `Size` pixels without vsync, opened once for the suite and closed after
// its last test. It is null, with `openError` saying why, when none could be opened: the suite's
// SetUp should fail each test on that.
template <int Size>
class WindowSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
      setenv("SDL_VIDEODRIVER", "offscreen", 0);
    fb::platform::WindowConfig config;
    config.width = config.height = Size;
    config.vsync = false;
    config.requireDisplay = false;
    auto opened = std::make_unique<fb::platform::Window>();
    if (opened->Open(config, openError)) window = std::move(opened);
  }
  static void TearDownTestSuite() { window.reset(); }

  static inline std::unique_ptr<fb::platform::Window> window;
  static inline std::string openError;
};

}  // namespace fbtest

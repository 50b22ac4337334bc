#include "engine/platform/FrameLoop.h"

#include <utility>

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#endif

namespace fb::platform {

#if defined(__EMSCRIPTEN__)

namespace {

struct BrowserLoop {
  std::function<bool()> frame;
  std::function<int()> finished;
};

// One loop per page: the browser calls back with this, not with anything on a stack.
BrowserLoop* browserLoop = nullptr;

void BrowserFrame(void*) {
  if (!browserLoop || browserLoop->frame()) return;
  emscripten_cancel_main_loop();
  // Taken out first: `finished` may start a new loop.
  BrowserLoop* done = std::exchange(browserLoop, nullptr);
  const int code = done->finished ? done->finished() : 0;
  delete done;
  emscripten_force_exit(code);
}

}  // namespace

int RunFrameLoop(std::function<bool()> frame, std::function<int()> finished) {
  delete std::exchange(browserLoop, new BrowserLoop{std::move(frame), std::move(finished)});
  // 0 frames per second: the browser's animation frames (the display refresh); true: unwind the
  // caller's stack instead of returning, as a loop that never ends would.
  emscripten_set_main_loop_arg(BrowserFrame, nullptr, 0, true);
  return 0;  // not reached
}

#else

int RunFrameLoop(std::function<bool()> frame, std::function<int()> finished) {
  while (frame()) {
  }
  return finished ? finished() : 0;
}

#endif

}  // namespace fb::platform

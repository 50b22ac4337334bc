#pragma once
// FrameLoop: who owns the loop of played frames.
//
// On the desktop the program owns it: RunFrameLoop calls `frame` until it returns false, then
// `finished`, and returns what `finished` returned. In the browser the page owns it: the page
// must get control back after every frame (to composite, deliver touches, load files), so
// `frame` becomes the browser's animation-frame callback, and RunFrameLoop never returns to its
// caller (its stack is given up to the browser); after `finished` the program ends with its
// exit code (the page hears of it). Keep whatever the frames need off the caller's stack: own it
// through the callbacks.
#include <functional>

namespace fb::platform {

// `frame` plays one frame; false ends the loop. `finished` runs once, after the last frame, and
// returns the program's exit code.
int RunFrameLoop(std::function<bool()> frame, std::function<int()> finished);

}  // namespace fb::platform

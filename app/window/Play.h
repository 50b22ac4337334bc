#pragma once
#include <string>

#include "app/headless/Options.h"

namespace fb::app {

// `fusebox` with no command: the game in a window, from the turntable through any number of
// matches until the window is closed. With --screenshot it renders --frames frames at the fixed
// --dt frame time (so the picture is the same on every run), writes the last one as PNG and
// quits. Returns the process exit code.
int RunWindow(const Options& o);

// Asks the running window for a new match: at the start of its next frame the map is loaded
// afresh with the shared generator seeded with `seed`, and the match goes as when the program
// starts with `--seed seed` and its other options. Ignored while a replay plays back. The page
// calls it when the seed in its address changes.
void RequestNewMatch(int seed);
// Tests of the automatic render scale: every pixel of the 3D scene costs `cost` more fills
// (0 to 64) from the next frame on, whatever --pixel-cost said.
void RequestPixelCost(int cost);
// The render scale the running window drew its last frame at (1 before the first).
float RenderScaleNow();
// The frame time the automatic render scale holds, seconds (0: the display's 1/60 s).
void RequestFrameBudget(float seconds);

// What the running window's screen shows (app/window/UiSnapshot.h); "{}" with no window.
std::string WindowSnapshot();

}  // namespace fb::app

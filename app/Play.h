#pragma once
#include "app/Options.h"

namespace fb::app {

// `fusebox` with no command: the game in a window, from the turntable through any number of
// matches until the window is closed. With --screenshot it renders --frames frames at the fixed
// --dt frame time (so the picture is the same on every run), writes the last one as PNG and
// quits. Returns the process exit code.
int RunWindow(const Options& o);

}  // namespace fb::app

// Built by the layering test (tests/layers/CMakeLists.txt): the headless app must not see the
// window game.
#include "app/window/Play.h"

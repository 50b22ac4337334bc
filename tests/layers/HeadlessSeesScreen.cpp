// Built by the layering test (tests/layers/CMakeLists.txt): the headless app must not see the
// screen's floor (the window game, which links it, does).
#include "engine/render/Renderer.h"

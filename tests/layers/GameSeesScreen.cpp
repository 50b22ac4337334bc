// Built by the layering test (tests/layers/CMakeLists.txt): the game must not see the screen floor.
#include "engine/render/Renderer.h"

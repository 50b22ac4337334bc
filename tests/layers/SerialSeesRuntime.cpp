// Built by the layering test (tests/layers/CMakeLists.txt): the loader must not see the frame loop.
#include "engine/runtime/SceneManager.h"

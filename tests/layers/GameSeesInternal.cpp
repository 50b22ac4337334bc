// Built by the layering test (tests/layers/CMakeLists.txt): the game must not see the engine's
// internal headers.
#include "engine/core/internal/SceneAccess.h"

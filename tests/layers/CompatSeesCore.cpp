// Built by the layering test (tests/layers/CMakeLists.txt): the standard-library wrappers lie
// under the scene core and must not see it.
#include "engine/core/Scene.h"

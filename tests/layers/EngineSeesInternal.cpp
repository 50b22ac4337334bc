// Built by the layering test (tests/layers/CMakeLists.txt): the control case for the internal
// headers: a floor of the engine that links them sees them.
#include "engine/core/internal/SceneAccess.h"

// Built by the layering test (tests/layers/CMakeLists.txt): the control case for the bodies'
// handles: what links the services' internal headers sees them.
#include "engine/physics/internal/BodyHandles.h"

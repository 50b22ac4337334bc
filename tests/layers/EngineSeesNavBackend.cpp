// Built by the layering test (tests/layers/CMakeLists.txt): the control case for the navigation
// backend's header: the engine's benchmarks and tests, which link the services' internal
// headers, see it.
#include "engine/nav/internal/NavMeshBackend.h"

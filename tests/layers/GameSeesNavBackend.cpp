// Built by the layering test (tests/layers/CMakeLists.txt): the game must not see the
// navigation backend under NavMeshSystem (Detour's mesh and raw queries).
#include "engine/nav/internal/NavMeshBackend.h"

// Built by the layering test (tests/layers/CMakeLists.txt): core must not see the services.
#include "engine/physics/Physics.h"

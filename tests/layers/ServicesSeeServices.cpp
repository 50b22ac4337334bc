// Built by the layering test (tests/layers/CMakeLists.txt): the control case: a floor sees itself
// and those below.
#include "engine/physics/Physics.h"

// Built by the layering test (tests/layers/CMakeLists.txt): the scene must not see the loader.
#include "engine/serial/Registry.h"

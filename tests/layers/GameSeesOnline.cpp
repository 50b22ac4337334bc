// Built by the layering test (tests/layers/CMakeLists.txt): the game must not see the online
// floor above it.
#include "game/online/Messages.h"

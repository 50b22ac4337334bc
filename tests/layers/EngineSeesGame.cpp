// Built by the layering test (tests/layers/CMakeLists.txt): the engine must not see the game.
#include "game/core/Character.h"

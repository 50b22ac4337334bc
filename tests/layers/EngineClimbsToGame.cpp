// Checked by the layering test (tests/layers/CMakeLists.txt) as a file of engine/physics: a path
// from the file itself reaches the game whatever the include directories hold.
#include "../../game/core/Character.h"

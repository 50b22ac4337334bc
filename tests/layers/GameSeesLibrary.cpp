// Checked by the layering test (tests/layers/CMakeLists.txt) as a file of game/core: a library
// header on the system path resolves everywhere; the game's allow-list does not name it.
#include <rapidjson/document.h>

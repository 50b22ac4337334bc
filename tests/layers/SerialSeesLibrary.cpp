// Checked by the layering test (tests/layers/CMakeLists.txt) as a file of engine/serial: the
// control case for the checked rows: the loader wraps the JSON library and may include it.
#include <rapidjson/document.h>

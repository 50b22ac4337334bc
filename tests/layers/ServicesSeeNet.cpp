// Built by the layering test (tests/layers/CMakeLists.txt): the services floor must not see the
// network floor beside it.
#include "engine/net/WebSocketServer.h"

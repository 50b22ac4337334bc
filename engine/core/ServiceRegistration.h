#pragma once
// Every engine service (physics, navigation, UI, ...) has a registration function for its
// component types and scene systems, listed in engine/core/EngineServices.cpp. A list, not
// static initialisers: a static library drops objects nothing references.
#include <vector>

namespace fb {
using ServiceRegisterFn = void (*)();
const std::vector<ServiceRegisterFn>& EngineServiceRegistrations();
}  // namespace fb

#include "engine/core/ServiceRegistration.h"

// One line per engine service: its registration function (types and scene systems).
namespace fb {

const std::vector<ServiceRegisterFn>& EngineServiceRegistrations() {
  static const std::vector<ServiceRegisterFn> fns = {};
  return fns;
}

}  // namespace fb

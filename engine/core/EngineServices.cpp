#include "engine/core/ServiceRegistration.h"
#include "engine/nav/NavTypes.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/visual/ServiceTypes.h"

// One line per engine service: its registration function (types and scene systems).
namespace fb {

const std::vector<ServiceRegisterFn>& EngineServiceRegistrations() {
  static const std::vector<ServiceRegisterFn> fns = {
      RegisterServiceTypes,
      RegisterNavTypes,
      RegisterPhysicsTypes,
  };
  return fns;
}

}  // namespace fb

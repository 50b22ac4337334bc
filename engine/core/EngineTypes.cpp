#include "engine/EngineTypes.h"

#include "engine/core/ServiceRegistration.h"

namespace fb {

void RegisterEngineTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  for (auto fn : EngineServiceRegistrations()) fn();
}

}  // namespace fb

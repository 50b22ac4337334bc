#include "game/GameRegistrations.h"

#include "game/core/CoreRegistration.h"

namespace fb {

const std::vector<GameRegisterFn>& GameRegistrations() {
  static const std::vector<GameRegisterFn> fns = {
      RegisterCoreTypes,
  };
  return fns;
}

}  // namespace fb

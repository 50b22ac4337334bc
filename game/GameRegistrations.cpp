#include "game/GameRegistrations.h"

namespace fb {

const std::vector<GameRegisterFn>& GameRegistrations() {
  static const std::vector<GameRegisterFn> fns = {};
  return fns;
}

}  // namespace fb

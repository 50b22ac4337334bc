#include "game/GameTypes.h"

#include "game/GameRegistrations.h"

namespace fb {

void RegisterGameTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  for (auto fn : GameRegistrations()) fn();
}

}  // namespace fb

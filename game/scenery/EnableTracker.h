#pragma once
// EnableTracker: logs "Enabled" (with itself as context) and "Disabled" (without) whenever it
// is switched on or off, with its object or by itself.
#include "engine/core/Behaviour.h"

namespace fb {

class EnableTracker : public Behaviour {
 public:
  void OnEnable();
  void OnDisable();
};

}  // namespace fb

#pragma once
// ButtonCounter: a small component for trying the inspector's method buttons: "Press" counts
// and logs each press ("Pressed 3 times", itself as context), "Reset" (a button without its
// info line) sets the count back to 0 and logs "Reset".
#include "engine/core/Behaviour.h"

namespace fb {

class ButtonCounter : public Behaviour {
 public:
  int presses = 0;
  void Press();
  void Reset();
};

}  // namespace fb

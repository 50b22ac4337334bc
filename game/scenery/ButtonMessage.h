#pragma once
// ButtonMessage: the second component for trying the inspector's method buttons, on a field
// the inspector edits: "Say" logs `message` as it stands (itself as context); "Toggle object"
// switches its own object's active flag off (the inspector keeps showing it).
#include <string>

#include "engine/core/Behaviour.h"

namespace fb {

class ButtonMessage : public Behaviour {
 public:
  std::string message = "Hello from the inspector";
  void Say();
  void ToggleObject();
};

}  // namespace fb

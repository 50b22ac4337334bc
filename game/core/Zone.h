#pragma once
// Zone: a spawn zone, a list of candidate points (only their positions are used).
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"

namespace fb {

class Zone : public Behaviour {
 public:
  std::vector<Ref<GameObject>> points;  // in the designer's order
};

}  // namespace fb

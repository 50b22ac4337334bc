#pragma once
// GoalManager: the registry of the map's exits.
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

namespace fb {

class Goal;

class GoalManager : public Behaviour {
 public:
  static inline Ref<GoalManager> instance;  // set when the registry wakes

  std::vector<Ref<Goal>> goalList;  // every exit of the map

  void Awake();
};

}  // namespace fb

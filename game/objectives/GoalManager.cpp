#include "game/objectives/GoalManager.h"

namespace fb {

void GoalManager::Awake() { instance = this; }

}  // namespace fb

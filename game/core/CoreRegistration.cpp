#include "game/core/CoreRegistration.h"

#include "game/control/Billboard.h"
#include "game/control/CameraFollow.h"
#include "game/control/Observer.h"
#include "game/control/UserInput.h"
#include "game/core/Cage.h"
#include "game/core/CageController.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "game/core/GeneratorController.h"
#include "game/core/KidsSpawner.h"
#include "game/core/Maniac.h"
#include "game/core/Zone.h"
#include "game/objectives/Generator.h"
#include "game/objectives/Goal.h"
#include "game/objectives/GoalManager.h"

namespace fb {

void RegisterCoreTypes() {}

}  // namespace fb

#include "game/objectives/ObjectivesTypes.h"

#include "engine/serial/Registry.h"
#include "game/objectives/Generator.h"
#include "game/objectives/Goal.h"
#include "game/objectives/GoalManager.h"
#include "game/ui/FillingRegion.h"

namespace fb {

void RegisterObjectivesTypes() {
  Register<Generator>("Generator")
      .Field("healthMax", &Generator::healthMax)
      .Tooltip("Repair units needed")
      .Field("index", &Generator::index)
      .Hidden()
      .Field("indicator", &Generator::indicator)
      .Field("activateDistance", &Generator::activateDistance)
      .Tooltip("Repair range, units")
      .Field("prevNumKids", &Generator::prevNumKids)
      .Hidden()
      .Field("repairSign", &Generator::repairSign)
      .Field("log", &Generator::log);

  Register<Goal>("Goal")
      .Field("fillingRegion", &Goal::fillingRegion)
      .Field("openTime", &Goal::openTime)
      .Tooltip("Seconds of kid presence to open")
      .Field("openTimer", &Goal::openTimer)
      .Hidden()
      .Field("exitPoint", &Goal::exitPoint)
      .Field("maniacBlock", &Goal::maniacBlock)
      .Field("active", &Goal::active)
      .Hidden()
      .Method("Activate", &Goal::Activate);

  Register<GoalManager>("GoalManager").Field("goalList", &GoalManager::goalList);
}

}  // namespace fb

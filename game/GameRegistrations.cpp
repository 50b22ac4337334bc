#include "game/GameRegistrations.h"

#include "game/ai/AITypes.h"
#include "game/control/ControlTypes.h"
#include "game/core/CoreTypes.h"
#include "game/objectives/ObjectivesTypes.h"
#include "game/scenery/SceneryTypes.h"
#include "game/ui/UITypes.h"

namespace fb {

const std::vector<GameRegisterFn>& GameRegistrations() {
  static const std::vector<GameRegisterFn> fns = {
      RegisterCoreTypes, RegisterObjectivesTypes, RegisterControlTypes,
      RegisterUITypes,   RegisterSceneryTypes,    RegisterAITypes,
  };
  return fns;
}

}  // namespace fb

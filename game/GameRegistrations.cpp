#include "game/GameRegistrations.h"

#include "game/ai/AIRegistration.h"
#include "game/core/CoreRegistration.h"
#include "game/scenery/SceneryTypes.h"
#include "game/ui/UiTypes.h"

namespace fb {

const std::vector<GameRegisterFn>& GameRegistrations() {
  static const std::vector<GameRegisterFn> fns = {
      RegisterCoreTypes,
      RegisterUiTypes,
      RegisterSceneryTypes,
      RegisterAITypes,
  };
  return fns;
}

}  // namespace fb

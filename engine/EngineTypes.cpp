#include "engine/EngineTypes.h"

#include "engine/anim/AnimTypes.h"
#include "engine/camera/CameraTypes.h"
#include "engine/fx/FxTypes.h"
#include "engine/nav/NavTypes.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/ui/UITypes.h"
#include "engine/visual/VisualTypes.h"

namespace fb {

// A list of calls, not static initialisers: a static library drops objects nothing references.
void RegisterEngineTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterAnimTypes();
  RegisterFxTypes();
  RegisterCameraTypes();
  RegisterUIModelTypes();
  RegisterVisualTypes();
  RegisterNavTypes();
  RegisterPhysicsTypes();
}

}  // namespace fb

#include "game/scenery/EnableTracker.h"

#include "engine/log/Log.h"

namespace fb {

void EnableTracker::OnEnable() { Log::Info("Enabled", this); }

void EnableTracker::OnDisable() { Log::Info("Disabled"); }

}  // namespace fb

#pragma once
#include "app/headless/Options.h"

namespace fb::app {

// `fusebox sim`: whole headless matches with the player's character on autopilot, one seed
// after another (spread over --jobs processes); a progress line per match, then a summary.
int RunSim(const Options& o);

}  // namespace fb::app

#include "game/scenery/ButtonCounter.h"

#include <string>

#include "engine/log/Log.h"

namespace fb {

void ButtonCounter::Press() {
  ++presses;
  Log::Info("Pressed " + std::to_string(presses) + (presses == 1 ? " time" : " times"), this);
}

void ButtonCounter::Reset() {
  presses = 0;
  Log::Info("Reset", this);
}

}  // namespace fb

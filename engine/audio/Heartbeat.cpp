#include "engine/audio/Heartbeat.h"

#include <algorithm>
#include <cmath>

namespace fb::audio {

float Heartbeat::Interval(float distance) const {
  if (!(distance <= farDistance)) return 0.0f;  // also NaN
  const float span = std::max(farDistance - nearDistance, 1e-3f);
  const float t = std::clamp((distance - nearDistance) / span, 0.0f, 1.0f);
  return fastInterval + (slowInterval - fastInterval) * t;
}

bool Heartbeat::Tick(float dt, float distance) {
  const float interval = Interval(distance);
  if (interval <= 0) {
    _sinceBeat = -1.0f;
    return false;
  }
  if (_sinceBeat < 0) {
    _sinceBeat = 0;
    return true;
  }
  _sinceBeat += std::max(dt, 0.0f);
  if (_sinceBeat < interval) return false;
  _sinceBeat = 0;
  return true;
}

}  // namespace fb::audio

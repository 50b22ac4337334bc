#include "engine/visual/LightShafts.h"

#include <algorithm>
#include <cmath>

namespace fb {

// engine/render draws exactly this, at the corners of a grid over the screen.
glm::vec4 LightShafts::ColourAt(glm::vec2 p, float aspect) const {
  // Distances in screen heights, so a circle stays round on a wide screen.
  glm::vec2 d = (p - origin) * glm::vec2(aspect, 1.0f);
  float t;
  if (mode == Mode::Radial) {
    t = glm::length(d) / std::max(length, 0.01f);
  } else {
    const float a = glm::radians(angle);
    t = glm::dot(d, glm::vec2(std::cos(a), std::sin(a))) / std::max(length, 0.01f);
  }
  t = std::clamp(t, 0.0f, 1.0f);
  glm::vec4 c = startColor + (endColor - startColor) * t;
  if (rays > 0 && glm::length(d) > 1e-6f) {
    const float around = std::atan2(d.y, d.x);
    const float wave = 0.5f + 0.5f * std::cos(around * static_cast<float>(rays) * 2.0f);
    const float soft = std::clamp(raySoftness, 0.0f, 1.0f);
    c.w *= soft + (1.0f - soft) * wave * wave;
  }
  c.w = std::clamp(c.w * std::max(intensity, 0.0f), 0.0f, 1.0f);
  return c;
}

}  // namespace fb

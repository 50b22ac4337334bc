#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/camera/Camera.h"

namespace fb {

float Canvas::scaleFactor() const {
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1.0f;
  // Blending the logarithms keeps a screen twice as wide and half as high at factor 1 when
  // matching halfway, which a plain average of the two ratios would not.
  float logW = std::log2(static_cast<float>(Screen::width()) / referenceResolution.x);
  float logH = std::log2(static_cast<float>(Screen::height()) / referenceResolution.y);
  float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  return std::exp2(logW + (logH - logW) * m);
}

glm::vec2 Canvas::size() const {
  return glm::vec2(static_cast<float>(Screen::width()), static_cast<float>(Screen::height())) /
         scaleFactor();
}

}  // namespace fb

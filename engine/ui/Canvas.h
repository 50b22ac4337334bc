#pragma once
// Canvas: the root of a screen-space UI. Its rectangle is the whole screen. Canvas units scale
// to pixels with the screen: the factor blends width / ref.x and height / ref.y logarithmically
// by matchWidthOrHeight, so a layout made for the reference resolution keeps its proportions.
#include <glm/glm.hpp>

#include "engine/core/Behaviour.h"

namespace fb {

class Canvas : public Behaviour {
 public:
  glm::vec2 referenceResolution{1920.0f, 1080.0f};
  float matchWidthOrHeight = 0.5f;  // 0: match width, 1: match height (logarithmic blend)
  int sortOrder = 0;

  // Pixels per canvas unit for the current screen.
  float scaleFactor() const;
  // The canvas size in canvas units (the screen divided by the scale factor).
  glm::vec2 size() const;
};

}  // namespace fb

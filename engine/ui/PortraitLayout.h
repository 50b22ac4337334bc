#pragma once
// PortraitLayout: where its object's RectTransform sits while the screen is taller than wide.
// The same five fields as the RectTransform's own placement, used instead of them in portrait;
// in landscape (and on a square screen) the RectTransform's own hold. Rotation and scale are the
// RectTransform's in both. Disabled: the RectTransform's own everywhere.
#include <glm/glm.hpp>

#include "engine/core/Behaviour.h"

namespace fb {

class PortraitLayout : public Behaviour {
 public:
  glm::vec2 anchorMin{0.5f, 0.5f};
  glm::vec2 anchorMax{0.5f, 0.5f};
  glm::vec2 pivot{0.5f, 0.5f};
  glm::vec2 anchoredPosition{0.0f};
  glm::vec2 sizeDelta{100.0f, 100.0f};

  // Whether the screen is in portrait now (taller than wide).
  static bool Portrait();
};

}  // namespace fb

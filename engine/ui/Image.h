#pragma once
// Image: a tinted picture on a RectTransform, optionally filled part-way.
//
// fillAmount is stored as written and clamped to [0, 1] when drawn. Radial fills sweep
// clockwise from the top; horizontal fills grow from the left. A world-following image is
// drawn centred on the screen point of `followTarget` (plus `worldOffset`) while that point
// is in front of the main camera.
#include <string>

#include <glm/glm.hpp>

#include "engine/core/Behaviour.h"

namespace fb {

class Image : public Behaviour {
 public:
  enum class FillMethod { None, Horizontal, Radial };
  std::string sprite;  // name of a built-in sprite: "", "ring", "circle", "arrow", "icon-*"
  glm::vec4 color{1.0f};
  FillMethod fillMethod = FillMethod::None;
  float fillAmount = 1.0f;
  Ref<GameObject> followTarget;  // empty: laid out by the RectTransform
  glm::vec3 worldOffset{0.0f};

  // The fill as drawn: fillAmount clamped to [0, 1] (NaN draws empty).
  float drawnFill() const { return fillAmount > 0 ? (fillAmount > 1 ? 1 : fillAmount) : 0; }
  // Where a world-following image is drawn: the main camera's screen point (pixels) of
  // followTarget's position + worldOffset. False when there is no target, no main camera, or
  // the point is not in front of the camera.
  bool FollowScreenPoint(glm::vec2& pixels) const;
};

}  // namespace fb

#pragma once
// HorizontalLayout: arranges the child rectangles of its object's RectTransform in a row.
//
// Children are taken in sibling order; each keeps its own size (sizeDelta × scale) and is
// centred vertically in the container; their anchors and anchoredPosition are ignored. The row
// is `spacing` apart and sits at the left (after `padding`), centre or right of the container.
// Inactive children keep no place unless `includeInactive` is set (then a row of markers that
// are switched on one by one does not shift). Units are the container's own.
#include "engine/core/Behaviour.h"

namespace fb {

class HorizontalLayout : public Behaviour {
 public:
  enum class Alignment { Left, Center, Right };
  float spacing = 10.0f;
  float padding = 0.0f;
  Alignment childAlignment = Alignment::Center;
  bool includeInactive = true;
};

}  // namespace fb

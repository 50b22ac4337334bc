#pragma once
// CageIndicator: the HUD ring shown while the player's own kid sits in a cage. A run of
// FillingIndicator fills it from empty to full over the release time and hides it again; the
// run is started (and owned) by UIManager::IndicatorCage, so hiding the ring does not end it.
#include <glm/glm.hpp>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/seq/Sequence.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace fb {

class CageIndicator : public Behaviour {
 public:
  Ref<Image> fillingImage;          // the ring; its fill shows the time passed
  Ref<RectTransform> rectransform;  // own rectangle, looked up on start
  Ref<RectTransform> canvas;        // the HUD canvas rectangle

  void Start();
  // Fill over `time` seconds (the fill is timer / time each frame); hidden on the first step
  // at which the time passed exceeds `time`. `pos` is the cage's world position.
  Sequence FillingIndicator(float time, glm::vec3 pos);
};

}  // namespace fb

#pragma once
// FillingRegion: a passive progress ring over a generator, an exit or a kid. Its owner writes
// image->fillAmount (0 empty .. 1 full; the image clamps when drawn); the ring only starts
// empty each time its object is shown.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/ui/Image.h"

namespace fb {

class FillingRegion : public Behaviour {
 public:
  Ref<Image> image;

  void OnEnable();
};

}  // namespace fb

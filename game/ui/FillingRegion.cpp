#include "game/ui/FillingRegion.h"

namespace fb {

void FillingRegion::OnEnable() {
  if (image) image->fillAmount = 0.0f;
}

}  // namespace fb

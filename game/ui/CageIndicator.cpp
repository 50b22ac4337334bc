#include "game/ui/CageIndicator.h"

#include "engine/core/GameObject.h"
#include "engine/time/Time.h"

namespace fb {

void CageIndicator::Start() { rectransform = GetComponent<RectTransform>(); }

Sequence CageIndicator::FillingIndicator(float time, glm::vec3 pos) {
  (void)pos;  // the ring keeps the place the HUD layout gives it
  // The run belongs to the HUD manager and may outlive this ring: hold it by Ref.
  Ref<CageIndicator> self(this);
  Ref<Image> image = fillingImage;
  if (image) image->fillAmount = 0.0f;
  float timer = 0.0f;
  bool isIndicator = false;
  while (!(timer > time)) {
    timer += Time::deltaTime;
    // A zero duration means full at once (timer / 0 would store inf or NaN).
    if (image) image->fillAmount = time > 0.0f ? timer / time : 1.0f;
    co_await NextFrame();
    if (!self) co_return;
    if (!isIndicator) {
      isIndicator = true;
      self->gameObject()->SetActive(true);
    }
  }
  self->gameObject()->SetActive(false);
}

}  // namespace fb

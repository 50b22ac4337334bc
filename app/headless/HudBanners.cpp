#include "app/headless/HudBanners.h"

#include <algorithm>

#include "engine/camera/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/ui/UIManager.h"

namespace fb::app {

namespace {

// Between the top edge and a banner, and between one message and the next: a hundredth of the
// screen's height, and never less than a few pixels.
float Gap() { return std::max(4.0f, static_cast<float>(Screen::height()) * 0.012f); }

}  // namespace

float BannersTop() {
  const float height = static_cast<float>(Screen::height());
  float top = Gap();
  if (!UIManager::instance) return top;
  const UIManager& ui = *UIManager::instance;
  auto below = [&](const Behaviour* b) {
    if (!b || !b->IsAlive() || !b->gameObject()->activeInHierarchy()) return;
    const RectTransform* rt = b->GetComponent<RectTransform>();
    if (!rt) return;
    // An empty label takes no room (the stage text before a match).
    if (const Text* t = b->GetComponent<Text>(); t && t->text.empty()) return;
    top = std::max(top, height - rt->ScreenRect().min.y + Gap());
  };
  below(ui.timeText.get());
  below(ui.stageText.get());
  below(ui.indicatorManiacClose.get());
  below(ui.indicatorCageWait.get());
  // On a narrow screen a wrapped banner is as wide as the counters' corners are apart.
  below(ui.lblNumKids.get());
  below(ui.lblNumRepaired.get());
  below(ui.lblScore.get());
  below(ui.cageIndicator.get());
  // The stage markers' row (upright it stands under the clock).
  if (ui.parent && ui.parent->activeInHierarchy())
    if (const RectTransform* rt = ui.parent->GetComponent<RectTransform>())
      top = std::max(top, height - rt->ScreenRect().min.y + Gap());
  return top;
}

}  // namespace fb::app

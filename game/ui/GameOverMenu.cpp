#include "game/ui/GameOverMenu.h"

#include <string>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/runtime/SceneManager.h"

namespace fb {

void GameOverMenu::Show(bool win, bool maniac, int maniacScore, int kidsScore, int reward) {
  gameObject()->SetActive(true);
  // A label or picture the scene left unset is skipped; the rest of the panel still fills.
  if (imgLines) imgLines->sprite = win ? winLines : looseLines;
  if (lblState) lblState->text = win ? kWinText : kLossText;
  if (imgPlayer) imgPlayer->sprite = maniac ? maniacSprite : kidsSprite;
  // Pictures are sprite names, not scene objects: the image now showing it stands as context.
  Log::Info("Set " + ToText(maniac), imgPlayer ? imgPlayer.get() : nullptr);
  if (lblReward) lblReward->text = std::to_string(reward);
  if (lblManiacScore) lblManiacScore->text = std::to_string(maniacScore);
  if (lblKidsScore) lblKidsScore->text = std::to_string(kidsScore);
}

void Panel::Start() {
  if (restartButt) restartButt->onClick.Add(this, &Panel::Restart);
}

void Panel::Restart() { SceneManager::Load("Game2"); }

}  // namespace fb

#include "game/ui/GameOverMenu.h"

#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/log/Log.h"

namespace fb {

void GameOverMenu::Show(bool win, bool maniac, int maniacScore, int kidsScore, int reward) {
  gameObject()->SetActive(true);
  if (win) {
    imgLines->sprite = winLines;
    lblState->text = "ПОБЕДА";
  } else {
    imgLines->sprite = looseLines;
    lblState->text = "ПРОИГРЫШ";
  }
  imgPlayer->sprite = maniac ? maniacSprite : kidsSprite;
  // Pictures are sprite names, not scene objects: the image now showing it stands as context.
  Log::Info("Set " + ToText(maniac), imgPlayer.get());
  lblReward->text = std::to_string(reward);
  lblManiacScore->text = std::to_string(maniacScore);
  lblKidsScore->text = std::to_string(kidsScore);
}

void Panel::Start() { restartButt->onClick.Add(this, &Panel::Restart); }

void Panel::Restart() { SceneManager::Load("Game2"); }

}  // namespace fb

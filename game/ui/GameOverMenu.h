#pragma once
// GameOverMenu: the result panel (inactive until shown). Show names the outcome, swaps the
// side and decoration pictures and prints three numbers; nothing in the game closes it.
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace fb {

class GameOverMenu : public Behaviour {
 public:
  static constexpr const char* kWinText = "ПОБЕДА";
  static constexpr const char* kLossText = "ПРОИГРЫШ";

  Ref<Image> imgPlayer;  // the side the player played
  Ref<Image> imgLines;   // decoration, differs between win and loss
  Ref<Text> lblState;    // "ПОБЕДА" / "ПРОИГРЫШ"
  Ref<Text> lblManiacScore;
  Ref<Text> lblKidsScore;
  Ref<Text> lblReward;
  // Pictures (sprite names of engine/ui/Image).
  std::string maniacSprite;
  std::string kidsSprite;
  std::string winLines;
  std::string looseLines;

  // Opens and fills the panel; the numbers are printed as plain decimal integers. Calling it
  // again overwrites everything.
  void Show(bool win, bool maniac, int maniacScore, int kidsScore, int reward);
};

// Panel: the restart control; its button reloads the map "Game2".
class Panel : public Behaviour {
 public:
  Ref<Button> restartButt;

  void Start();
  void Restart();
};

}  // namespace fb

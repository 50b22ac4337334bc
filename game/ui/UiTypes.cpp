/*
 * Gives the serial registry the names and member pointers of four UI components: the filling
 * image, the cage ring, the result panel and the panel with the restart button.
 */
#include "game/ui/UiTypes.h"

#include "engine/serial/Registry.h"
#include "game/ui/CageIndicator.h"
#include "game/ui/FillingRegion.h"
#include "game/ui/GameOverMenu.h"

namespace fb {

void RegisterUiTypes() {
  Register<FillingRegion>("FillingRegion").Field("image", &FillingRegion::image);

  Register<CageIndicator>("CageIndicator")
      .Field("fillingImage", &CageIndicator::fillingImage)
      .Field("canvas", &CageIndicator::canvas);

  // The chain ends at the semicolon, so a new field has to be added before it to belong to this
  // type.
  Register<GameOverMenu>("GameOverMenu")
      .Field("imgPlayer", &GameOverMenu::imgPlayer)
      .Field("imgLines", &GameOverMenu::imgLines)
      .Field("lblState", &GameOverMenu::lblState)
      .Field("lblManiacScore", &GameOverMenu::lblManiacScore)
      .Field("lblKidsScore", &GameOverMenu::lblKidsScore)
      .Field("lblReward", &GameOverMenu::lblReward)
      .Field("maniacSprite", &GameOverMenu::maniacSprite)
      .Field("kidsSprite", &GameOverMenu::kidsSprite)
      .Field("winLines", &GameOverMenu::winLines)
      .Field("looseLines", &GameOverMenu::looseLines);

  // Restart is registered beside the button field so that it can be found by name.
  Register<Panel>("Panel").Field("restartButt", &Panel::restartButt).Method("Restart", &Panel::Restart);
}

}  // namespace fb

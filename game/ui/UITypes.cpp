/*
 * Binds the HUD and menu components to the engine's registry, pairing a text name with each listed
 * member. Every component gets one chain that starts with its type name and adds fields and
 * methods; Range, Tooltip and Hidden follow the field they qualify, so moving a line can attach
 * them to another field. Members found or computed while running are mostly left out.
 */
#include "game/ui/UITypes.h"

#include "engine/serial/Registry.h"
#include "game/control/CameraFollow.h"
#include "game/ui/CageIndicator.h"
#include "game/ui/CharacterSelector.h"
#include "game/ui/FillingRegion.h"
#include "game/ui/GameOverMenu.h"
#include "game/ui/GeneratorGuide.h"
#include "game/ui/PlayerMarker.h"
#include "game/ui/UIFollowTarget.h"
#include "game/ui/UIManager.h"

namespace fb {

// The strings are separate from the C++ identifiers: renaming a member leaves its string as it
// was, so odd spellings such as "osWinGame" or "looseLines" are keys in their own right.
void RegisterUITypes() {
  Register<FillingRegion>("FillingRegion").Field("image", &FillingRegion::image);

  // The camera, own rectangle, canvas and its size are not listed because waking fills them in.
  // Entries given here for keepOut survive: UIManager::KeepIndicatorsClear appends to them and
  // skips duplicates.
  Register<UIFollowTarget>("UIFollowTarget")
      .Field("player", &UIFollowTarget::player)
      .Field("target", &UIFollowTarget::target)
      .Field("log", &UIFollowTarget::log)
      .Tooltip("Log the placement steps every frame")
      .Field("logSize", &UIFollowTarget::logSize)
      .Tooltip("Log the canvas size on wake")
      .Field("keepOut", &UIFollowTarget::keepOut)
      .Tooltip(
          "HUD rectangles it never covers (the HUD manager adds the clock, the score and the "
          "counters)");

  // UIManager::IndicatorCage looks this component up on the object its own cageIndicator refers
  // to; on any other object the ring would be shown but never filled.
  Register<CageIndicator>("CageIndicator")
      .Field("fillingImage", &CageIndicator::fillingImage)
      .Field("canvas", &CageIndicator::canvas);

  // Only references are listed: the outcome, side, scores and reward arrive as arguments of Show
  // from UIManager.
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

  // The lists onStartGame, onWinNewGame and onEndGame are static, so they belong to no instance
  // and have no field here. timer is hidden since Start overwrites it with gameTime: 90 there
  // starts the clock at 90, while 0 never enters Update's countdown and so never reaches
  // TimeIsOver from it.
  Register<UIManager>("UIManager")
      .Field("onRemoveUI", &UIManager::onRemoveUI)
      .Field("onStart", &UIManager::onStart)
      .Field("osWinGame", &UIManager::osWinGame)
      .Field("buttManiac", &UIManager::buttManiac)
      .Field("buttChild", &UIManager::buttChild)
      .Field("indicators", &UIManager::indicators)
      .Field("indicatorGoal", &UIManager::indicatorGoal)
      .Field("stageText", &UIManager::stageText)
      .Field("timeText", &UIManager::timeText)
      .Field("gameTime", &UIManager::gameTime)
      .Range(-3600, 3600)
      .Tooltip("Length of a match, seconds; 0 or less: no clock, only escapes end the match")
      .Field("timer", &UIManager::timer)
      .Hidden()
      .Field("indicatorManiacClose", &UIManager::indicatorManiacClose)
      .Field("gameOverMenu", &UIManager::gameOverMenu)
      .Field("lblScore", &UIManager::lblScore)
      .Field("numRepaired", &UIManager::numRepaired)
      .Hidden()
      .Field("lblNumKids", &UIManager::lblNumKids)
      .Field("cageIndicator", &UIManager::cageIndicator)
      .Field("indicatorCageWait", &UIManager::indicatorCageWait)
      .Field("endGame", &UIManager::endGame)
      .Field("parent", &UIManager::parent)
      .Field("imageGeneration", &UIManager::imageGeneration)
      .Field("imageGoal", &UIManager::imageGoal)
      .Field("lblNumRepaired", &UIManager::lblNumRepaired)
      .Method("StartManiack", &UIManager::StartManiack)
      .Method("StartChild", &UIManager::StartChild)
      .Method("StartGame", &UIManager::StartGame)
      .Method("ShowExits", &UIManager::ShowExits)
      .Method("GameWin", &UIManager::GameWin)
      .Method("EndGame", &UIManager::EndGame)
      .Method("TimeIsOver", &UIManager::TimeIsOver)
      .Method("RestartGame", &UIManager::RestartGame);

  // Hidden covers offset alone; yRot and targetYRot stay ordinary fields.
  Register<CharacterSelector>("CharacterSelector")
      .Field("characters", &CharacterSelector::characters)
      .Field("btnManiac", &CharacterSelector::btnManiac)
      .Field("btnKid", &CharacterSelector::btnKid)
      .Field("isManiac", &CharacterSelector::isManiac)
      .Field("yRot", &CharacterSelector::yRot)
      .Field("targetYRot", &CharacterSelector::targetYRot)
      .Field("cam", &CharacterSelector::cam)
      .Field("offset", &CharacterSelector::offset)
      .Hidden()
      .Method("Left", &CharacterSelector::Left)
      .Method("Right", &CharacterSelector::Right)
      .Method("Apply", &CharacterSelector::Apply);

  Register<GeneratorGuide>("GeneratorGuide")
      .Field("indicator", &GeneratorGuide::indicator)
      .Tooltip("The kid's arrow to the nearest unrepaired generator while none is in sight");

  Register<PlayerMarker>("PlayerMarker")
      .Field("image", &PlayerMarker::image)
      .Tooltip("The mark that follows the player's own character during a match");

  // Panel has no include under its own name; its declaration comes in through one of the headers
  // above.
  Register<Panel>("Panel")
      .Field("restartButt", &Panel::restartButt)
      .Method("Restart", &Panel::Restart);
}

}  // namespace fb

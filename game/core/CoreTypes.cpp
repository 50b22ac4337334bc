#include "game/core/CoreTypes.h"

#include "engine/anim/Animator.h"
#include "engine/camera/Camera.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/physics/RigidBody.h"
#include "engine/serial/Registry.h"
#include "game/core/Cage.h"
#include "game/core/CageController.h"
#include "game/core/Character.h"
#include "game/core/Difficulty.h"
#include "game/core/GameController.h"
#include "game/core/GeneratorController.h"
#include "game/core/KidsSpawner.h"
#include "game/core/Maniac.h"
#include "game/core/Zone.h"
#include "game/objectives/Generator.h"
#include "game/objectives/Goal.h"
#include "game/objectives/GoalManager.h"
#include "game/ui/FillingRegion.h"

namespace fb {

void RegisterCoreTypes() {
  Register<Character>("Character")
      .Field("moveSpeed", &Character::moveSpeed)
      .Range(0, 10)
      .Tooltip("Running speed, units per second")
      .Field("turnSpeed", &Character::turnSpeed)
      .Tooltip("Share of the turn done per second of frame time")
      .Field("rigidBody", &Character::rigidBody)
      .Hidden()
      .Field("isMoving", &Character::isMoving)
      .Hidden()
      .Field("animator", &Character::animator)
      .Field("tracesSystem", &Character::tracesSystem)
      .Field("disableMovement", &Character::disableMovement)
      .Hidden()
      .Field("dir", &Character::dir)
      .Hidden()
      .Field("lastPos", &Character::lastPos)
      .Hidden()
      .Field("inputVelocity", &Character::inputVelocity)
      .Hidden()
      .Method("StopMove", &Character::StopMove)
      .Method("SetHands", &Character::SetHands);

  Register<GameController>("GameController")
      .Field("onStartGame", &GameController::onStartGame)
      .Field("gameStarted", &GameController::gameStarted)
      .Hidden()
      .Field("countGenerationStage", &GameController::countGenerationStage)
      .Field("maniac", &GameController::maniac)
      .Field("kids", &GameController::kids)
      .Field("player", &GameController::player)
      .Field("numEscaped", &GameController::numEscaped)
      .Hidden()
      .Field("gameOver", &GameController::gameOver)
      .Hidden()
      .Field("numRepaired", &GameController::numRepaired)
      .Hidden()
      .Method("StartGame", static_cast<void (GameController::*)()>(&GameController::StartGame))
      .EditorButton("Start kid AI")
      .Method("WinGame", &GameController::WinGame)
      .Method("EndGame", &GameController::EndGame);

  Register<DifficultyLevel>("DifficultyLevel")
      .Field("level", &DifficultyLevel::level)
      .Range(0, 2)
      .Tooltip("0 Easy, 1 Normal, 2 Hard")
      .Field("name", &DifficultyLevel::name)
      .Tooltip("The level's name on the menu")
      .Field("playerIsManiac", &DifficultyLevel::playerIsManiac)
      .Tooltip("The side of the player this row is for")
      .Field("kidSpeed", &DifficultyLevel::kidSpeed)
      .Range(0, 4)
      .ExclusiveMin()
      .Tooltip("Factor on the computer kids' speed")
      .Field("maniacSpeed", &DifficultyLevel::maniacSpeed)
      .Range(0, 4)
      .ExclusiveMin()
      .Tooltip("Factor on the computer maniac's speed")
      .Field("kidReactDistance", &DifficultyLevel::kidReactDistance)
      .Range(0, 50)
      .Tooltip("A computer kid flees when the maniac is nearer, units")
      .Field("maniacWait", &DifficultyLevel::maniacWait)
      .Range(0, 30)
      .Tooltip("Seconds the computer maniac stands after a catch")
      .Field("maniacKnowsKidsAtExit", &DifficultyLevel::maniacKnowsKidsAtExit)
      .Tooltip("The computer maniac knows every kid once the exits open")
      .Field("gameTime", &DifficultyLevel::gameTime)
      .Range(-3600, 3600)
      .Tooltip("Match length, seconds; 0 or less: no clock, only escapes end the match");

  Register<Difficulty>("Difficulty")
      .Field("levels", &Difficulty::levels)
      .Field("label", &Difficulty::label)
      .Field("labelPrefix", &Difficulty::labelPrefix)
      .Method("Next", &Difficulty::Next)
      .Method("Previous", &Difficulty::Previous);

  Register<Zone>("Zone").Field("points", &Zone::points);

  Register<KidsSpawner>("KidsSpawner").Field("zones", &KidsSpawner::zones);

  Register<GeneratorController>("GeneratorController")
      .Field("generatorsList", &GeneratorController::generatorsList)
      .Field("zones", &GeneratorController::zones)
      .Field("generator", &GeneratorController::generator)
      .Field("generatorsParent", &GeneratorController::generatorsParent);

  Register<Maniac>("Maniac")
      .Field("character", &Maniac::character)
      .Field("targetKid", &Maniac::targetKid)
      .Hidden()
      .Field("kidTouchTimer", &Maniac::kidTouchTimer)
      .Hidden()
      .Field("touchedKid", &Maniac::touchedKid)
      .Hidden()
      .Field("filler", &Maniac::filler)
      .Hidden();

  Register<Cage>("Cage")
      .Field("isFull", &Cage::isFull)
      .Hidden()
      .Field("posToplaceChild", &Cage::posToplaceChild)
      .Field("pointSpawnKids", &Cage::pointSpawnKids);

  Register<CageController>("CageController").Field("cageList", &CageController::cageList);
}

}  // namespace fb

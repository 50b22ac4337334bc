#include "game/core/GameController.h"

#include <algorithm>
#include <string>

#include "engine/analytics/Analytics.h"
#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/math/Math.h"
#include "engine/nav/NavAgent.h"
#include "engine/runtime/SceneManager.h"
#include "engine/time/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/ai/AIKid.h"
#include "game/ai/AIManiac.h"
#include "game/control/CameraFollow.h"
#include "game/control/UserInput.h"
#include "game/core/Character.h"
#include "game/core/GeneratorController.h"
#include "game/core/KidsSpawner.h"
#include "game/objectives/Generator.h"
#include "game/objectives/Goal.h"
#include "game/objectives/GoalManager.h"
#include "game/ui/UIManager.h"

namespace fb {

namespace {
constexpr float kEscapeScore = 1500.0f;
constexpr float kSurvivorScore = 500.0f;  // to the maniac, per kid still on the map at the end
constexpr float kManiacWarningDistance = 6.0f;
constexpr int kRepairsToOpenExits = 4;
constexpr int kEscapesToLose = 4;

int Truncated(float score) { return static_cast<int>(score); }

void StartKidAI(const Ref<Character>& kid) {
  if (!kid) return;
  if (AIKid* ai = kid->GetComponent<AIKid>()) ai->StartGame();
}

void SetAgentsEnabled(const std::vector<Ref<Character>>& kids, bool on) {
  for (const Ref<Character>& kid : kids)
    if (kid)
      if (NavAgent* agent = kid->GetComponent<NavAgent>()) agent->SetEnabled(on);
}

void ShowGeneratorToManiac(Generator* g, bool state) {
  if (!UIManager::instance) return;
  const Ref<GameController>& gc = GameController::instance;
  GameObject* watcher = gc && gc->maniac ? gc->maniac->gameObject() : nullptr;
  UIManager::instance->ShowGenerator(g, watcher, state);
}
}  // namespace

void GameController::Awake() {
  instance = this;
  Time::vSyncCount = 1;
}

void GameController::StartGame(bool thisIsManiac) {
  _timer = 0.0f;
  GameObject* cameraTarget = nullptr;
  if (thisIsManiac) {
    if (player) player->gameObject()->SetActive(false);
    cameraTarget = maniac ? maniac->gameObject() : nullptr;
    player = maniac;
    for (const Ref<Character>& kid : kids) StartKidAI(kid);
    if (player) {
      if (AIManiac* ai = player->GetComponent<AIManiac>()) Destroy(ai);
      UserInput* input = player->gameObject()->AddComponent<UserInput>();
      input->character = player;
    }
    if (GeneratorController::instance) {
      for (const Ref<Generator>& g : GeneratorController::instance->generatorsList) {
        if (!g) continue;
        g->onStartRepair.Add(this, [](Generator* gen) { ShowGeneratorToManiac(gen, true); });
        g->onStopRepair.Add(this, [](Generator* gen) { ShowGeneratorToManiac(gen, false); });
      }
    }
  } else {
    for (size_t i = 1; i < kids.size(); ++i) StartKidAI(kids[i]);
    // A roster without computer kids has nobody to replace: the player's kid becomes the only
    // entry rather than indexing an empty list.
    if (!kids.empty() && kids[0]) kids[0]->gameObject()->SetActive(false);
    if (player) player->gameObject()->SetActive(true);
    if (kids.empty())
      kids.push_back(player);
    else
      kids[0] = player;
    cameraTarget = kids[0] ? kids[0]->gameObject() : nullptr;
    player = kids[0];
    // After the replacement, so the maniac AI's roster already holds the player's kid.
    if (maniac)
      if (AIManiac* ai = maniac->GetComponent<AIManiac>()) ai->StartGame();
  }

  SetAgentsEnabled(kids, false);
  if (KidsSpawner::instance) KidsSpawner::instance->Spawn(kids);
  SetAgentsEnabled(kids, true);

  if (CameraFollow::instance) CameraFollow::instance->target = cameraTarget;
  if (UIManager::instance) {
    UIManager::instance->Stage("Stage: Generation", true);
    if (UIManager::instance->lblScore) UIManager::instance->lblScore->text = "0";
  }
  if (player) player->onScoreChanged.Add(this, &GameController::OnPlayerScoreChanged);
  gameStarted = true;
  Analytics::MatchStarted();
  onStartGame.Invoke();
}

void GameController::StartGame() {
  _timer = 0.0f;
  for (const Ref<Character>& kid : kids) StartKidAI(kid);
}

void GameController::OnPlayerScoreChanged(Character* ch) {
  if (!UIManager::instance || !UIManager::instance->lblScore) return;
  UIManager::instance->lblScore->text = std::to_string(Truncated(ch->score()));
}

void GameController::Update() {
  if (!gameStarted) return;
  GameObject* warning = nullptr;
  if (UIManager::instance && UIManager::instance->indicatorManiacClose)
    warning = UIManager::instance->indicatorManiacClose->gameObject();
  if (warning) {
    bool show = false;
    if (player && !(player == maniac) && maniac) {
      const float d =
          math::Distance(player->transform().position(), maniac->transform().position());
      show = d < kManiacWarningDistance;
    }
    if (show != warning->activeSelf()) warning->SetActive(show);
  }
  _timer += Time::deltaTime;
}

void GameController::KidEscaped(Character* ch) {
  Log::Warning(ToText(ch) + " escaped " + ToText(_timer), ch);
  ch->SetScore(ch->score() + kEscapeScore);
  _playerScore += Truncated(ch->score());
  // Before the destroy: the escaping player still counts as present for the end bonus.
  if (player == ch) WinGame();
  Destroy(ch->gameObject());
  ++numEscaped;
  if (numEscaped == kEscapesToLose && player == maniac) EndGame();
}

void GameController::WinGame() { FinishMatch(true); }

void GameController::EndGame() { FinishMatch(false); }

void GameController::FinishMatch(bool win) {
  if (gameOver) return;
  gameOver = true;
  for (const Ref<Character>& kid : kids) {
    if (kid && maniac) maniac->SetScore(maniac->score() + kSurvivorScore);
    if (!kid.IsEmpty() && kid.get()) _playerScore += Truncated(kid->score());
  }
  end = {win, maniac ? Truncated(maniac->score()) : 0, _playerScore};
  if (win)
    UIManager::onWinNewGame.Invoke();
  else
    UIManager::onEndGame.Invoke();
  Analytics::MatchFinished(0);
  gameStarted = false;
}

void GameController::GeneratorRepaired(Generator* g) {
  (void)g;
  Log::Warning("Repaired " + ToText(numRepaired) + " " + ToText(_timer));
  ++numRepaired;
  if (numRepaired < kRepairsToOpenExits) return;
  Log::Error(std::string("Here ") + ToText(player == maniac));
  for (const Ref<Character>& kid : kids)
    if (kid)
      if (AIKid* ai = kid->GetComponent<AIKid>()) ai->canExit = true;
  if (maniac)
    if (AIManiac* ai = maniac->GetComponent<AIManiac>()) ai->canExit = true;
  if (GoalManager::instance)
    for (const Ref<Goal>& goal : GoalManager::instance->goalList)
      if (goal) goal->Activate();
  if (UIManager::instance) UIManager::instance->ShowExits();
}

bool GameController::IsKid(const Character* ch) const {
  return std::any_of(kids.begin(), kids.end(),
                     [ch](const Ref<Character>& k) { return k.object() == ch; });
}

}  // namespace fb

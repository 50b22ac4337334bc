#include "game/ui/UIManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/core/Transform.h"
#include "engine/log/Log.h"
#include "engine/runtime/SceneManager.h"
#include "engine/time/Time.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "game/objectives/Generator.h"
#include "game/objectives/Goal.h"
#include "game/objectives/GoalManager.h"
#include "game/ui/CageIndicator.h"
#include "game/ui/GameOverMenu.h"
#include "game/ui/UIFollowTarget.h"

namespace fb {

namespace {

GameObject* ObjectOf(const Ref<Character>& ch) { return ch.get() ? ch->gameObject() : nullptr; }

int ManiacScore(const GameController& gc) {
  return gc.maniac.get() ? static_cast<int>(gc.maniac->score()) : 0;
}

size_t ExitCount() { return GoalManager::instance ? GoalManager::instance->goalList.size() : 0; }

// The clock as whole seconds: timer + 0.99 truncated toward zero ...
double ClockSeconds(float timer) {
  return std::trunc(static_cast<double>(timer + 0.99f)) + 0.0;  // + 0.0: no "-0"
}

// ... digits only. Printed from the value itself, since a clock set far beyond any integer type
// would not convert.
std::string ClockText(double whole) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", whole);
  return buf;
}

// Victory and defeat differ only in the outcome and the reward.
void OpenResult(GameOverMenu* menu, bool win, int reward) {
  if (!menu) return;
  const GameController* gc = GameController::instance ? GameController::instance.get() : nullptr;
  const bool playerIsManiac = gc && gc->player == gc->maniac;
  menu->Show(win, playerIsManiac, gc ? ManiacScore(*gc) : 0, gc ? gc->playerScore() : 0, reward);
}

}  // namespace

void UIManager::Awake() {
  instance = this;
  onStartGame.Add(this, &UIManager::StartGame);
  onWinNewGame.Add(this, &UIManager::GameWin);
  onEndGame.Add(this, &UIManager::EndGame);
}

void UIManager::OnDestroy() {
  // The lists are class-wide and survive a reload: take back exactly what Awake added.
  onStartGame.Remove(this, &UIManager::StartGame);
  onWinNewGame.Remove(this, &UIManager::GameWin);
  onEndGame.Remove(this, &UIManager::EndGame);
}

void UIManager::Start() {
  timer = gameTime;
  KeepIndicatorsClear();
  if (buttManiac) buttManiac->onClick.Add(this, &UIManager::StartManiack);
  if (buttChild) buttChild->onClick.Add(this, &UIManager::StartChild);
}

void UIManager::KeepIndicatorsClear() {
  std::vector<Ref<RectTransform>> keep;
  auto add = [&keep](Behaviour* b) {
    if (RectTransform* r = b ? b->GetComponent<RectTransform>() : nullptr) keep.emplace_back(r);
  };
  if (timeText) add(timeText.get());
  if (lblScore) add(lblScore.get());
  if (lblNumKids) add(lblNumKids.get());
  if (lblNumRepaired) add(lblNumRepaired.get());
  if (parent) add(parent->GetComponent<RectTransform>());
  // Added to what the scene may already list for an indicator.
  for (auto* list : {&indicators, &indicatorGoal})
    for (const Ref<UIFollowTarget>& i : *list) {
      if (!i) continue;
      for (const Ref<RectTransform>& r : keep)
        if (std::find(i->keepOut.begin(), i->keepOut.end(), r) == i->keepOut.end())
          i->keepOut.push_back(r);
    }
}

void UIManager::StartManiack() { onStartGame.Invoke(true); }

void UIManager::StartChild() { onStartGame.Invoke(false); }

void UIManager::StartGame(bool whoIsIt) {
  onStart.Invoke();
  onRemoveUI.Invoke();
  if (GameController::instance) GameController::instance->StartGame(whoIsIt);
}

void UIManager::Update() {
  const Ref<GameController>& gc = GameController::instance;
  if (!gc || !gc->gameStarted) return;

  int kidsLeft = 0;
  for (const Ref<Character>& kid : gc->kids)
    if (kid) ++kidsLeft;
  if (lblNumKids) {
    if (kidsLeft != _shownKids) {
      _kidsText = "Kids: " + std::to_string(kidsLeft) + "/4";
      _shownKids = kidsLeft;
    }
    lblNumKids->text = _kidsText;
  }

  if (timer > 0.0f) {
    timer -= Time::deltaTime;
    if (!(timer > 0.0f)) {
      // Exactly 0, so the clock stays put and this runs once.
      timer = 0.0f;
      TimeIsOver();
    }
  }
  if (timeText) {
    const double clock = ClockSeconds(timer);
    // A NaN clock never equals itself, so it is printed afresh every frame as before.
    if (!(clock == _shownClock)) {
      _clockText = ClockText(clock);
      _shownClock = clock;
    }
    timeText->text = _clockText;
  }
}

void UIManager::TimeIsOver() {
  const Ref<GameController>& gc = GameController::instance;
  if (!gc) return;
  // Running out the clock is the maniac side's victory.
  if (gc->player == gc->maniac) {
    Log::Info("Call win " + ToText(timer));
    gc->WinGame();
  } else {
    Log::Info("Call loose " + ToText(timer));
    gc->EndGame();
  }
}

void UIManager::GameWin() {
  osWinGame.Invoke();
  OpenResult(gameOverMenu ? gameOverMenu.get() : nullptr, true, kWinReward);
}

void UIManager::EndGame() {
  endGame.Invoke();
  OpenResult(gameOverMenu ? gameOverMenu.get() : nullptr, false, kLossReward);
}

void UIManager::Stage(const std::string& stage, bool isStageGeneration) {
  if (stageText) stageText->text = stage;
  // Without a container there is no row to build markers in.
  if (!parent) return;
  Transform* container = &parent->transform();
  if (isStageGeneration) {
    if (!imageGeneration || !GameController::instance) return;
    const int count = GameController::instance->countGenerationStage;
    for (int i = 0; i < count; ++i)
      imageList.emplace_back(Instantiate(*imageGeneration, container));
    return;
  }
  imageList = {};
  // Destruction waits for the end of the frame, but the markers made below join the same
  // child list: walk a copy of the old children.
  const std::vector<Transform*> old = container->children();
  for (Transform* child : old) Destroy(child->gameObject());
  const size_t exits = imageGoal ? ExitCount() : 0;
  for (size_t i = 0; i < exits; ++i) imageList.emplace_back(Instantiate(*imageGoal, container));
}

void UIManager::GeneratorRepaired(Generator* g) {
  (void)g;
  if (numRepaired >= 0 && numRepaired < static_cast<int>(imageList.size())) {
    const Ref<Image>& marker = imageList[static_cast<size_t>(numRepaired)];
    if (marker) {
      marker->gameObject()->SetActive(true);
      marker->color = glm::vec4(1.0f);
    }
    ++numRepaired;
  }
  if (lblNumRepaired)
    lblNumRepaired->text = numRepaired <= 4 ? std::to_string(numRepaired) + "/4" : "4/4";
}

void UIManager::ShowGenerator(Generator* g, GameObject* watcher, bool state) {
  if (!g || !g->IsAlive() || g->index < 0 || g->index >= static_cast<int>(indicators.size()))
    return;
  const Ref<UIFollowTarget>& indicator = indicators[static_cast<size_t>(g->index)];
  if (!indicator) return;
  indicator->gameObject()->SetActive(state);
  // Aimed even when hidden, so it points right the moment it shows again.
  indicator->target = g->gameObject();
  indicator->player = watcher;
}

void UIManager::ShowExits() {
  Log::Warning("Show exits");
  GameObject* player =
      GameController::instance ? ObjectOf(GameController::instance->player) : nullptr;
  for (size_t i = 0; i < indicatorGoal.size() && i < ExitCount(); ++i) {
    const Ref<Goal>& goal = GoalManager::instance->goalList[i];
    const Ref<UIFollowTarget>& indicator = indicatorGoal[i];
    if (!indicator) continue;
    indicator->gameObject()->SetActive(true);
    indicator->target = goal.get() ? goal->gameObject() : nullptr;
    indicator->player = player;
  }
  for (const Ref<UIFollowTarget>& indicator : indicators)
    if (indicator) indicator->gameObject()->SetActive(false);
}

void UIManager::IndicatorCage(glm::vec3 posCage, float time) {
  if (!cageIndicator) return;
  GameObject* ring = cageIndicator->gameObject();
  ring->SetActive(true);
  // Owned by this manager, so hiding the ring does not cut the run short.
  if (CageIndicator* indicator = ring->GetComponent<CageIndicator>())
    StartSequence(indicator->FillingIndicator(time, posCage));
}

void UIManager::CageWait(bool waiting) {
  if (indicatorCageWait) indicatorCageWait->gameObject()->SetActive(waiting);
}

void UIManager::RestartGame() { SceneManager::Load("Game2"); }

}  // namespace fb

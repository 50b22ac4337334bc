#include "game/core/Difficulty.h"

#include "game/ai/AIKid.h"
#include "game/ai/AIManiac.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "game/ui/UIManager.h"

namespace fb {

const char* Difficulty::Key(Level l) {
  switch (l) {
    case Level::Easy: return "easy";
    case Level::Normal: return "normal";
    case Level::Hard: return "hard";
  }
  return "normal";
}

bool Difficulty::FromKey(const std::string& key, Level& out) {
  for (Level l : {Level::Easy, Level::Normal, Level::Hard})
    if (key == Key(l)) return out = l, true;
  return false;
}

void Difficulty::Start() {
  if (GameController::instance) {
    GameController::instance->onStartGame.Add(this, &Difficulty::Apply);
    _handlerAdded = true;
  }
  ShowLabel();
}

void Difficulty::OnDestroy() {
  if (_handlerAdded && GameController::instance)
    GameController::instance->onStartGame.Remove(this, &Difficulty::Apply);
}

void Difficulty::Next() {
  chosen = static_cast<Level>((static_cast<int>(chosen) + 1) % 3);
  ShowLabel();
}

void Difficulty::Previous() {
  chosen = static_cast<Level>((static_cast<int>(chosen) + 2) % 3);
  ShowLabel();
}

void Difficulty::ShowLabel() {
  if (!label) return;
  for (const Ref<DifficultyLevel>& r : levels)
    if (r && r->level == static_cast<int>(chosen)) {
      label->text = labelPrefix + r->name;
      return;
    }
}

DifficultyLevel* Difficulty::Row(bool playerIsManiac) const {
  for (const Ref<DifficultyLevel>& r : levels)
    if (r && r->level == static_cast<int>(chosen) && r->playerIsManiac == playerIsManiac)
      return r.get();
  return nullptr;
}

void Difficulty::Apply() {
  GameController* gc = GameController::instance.get();
  if (!gc) return;
  const bool playerIsManiac = gc->player == gc->maniac;
  const DifficultyLevel* row = Row(playerIsManiac);
  if (!row) return;
  for (const Ref<Character>& kid : gc->kids) {
    if (!kid || kid == gc->player) continue;
    kid->moveSpeed *= row->kidSpeed;
    if (AIKid* ai = kid->GetComponent<AIKid>()) ai->maniacDetectDistance = row->kidReactDistance;
  }
  if (gc->maniac && !playerIsManiac) {
    gc->maniac->moveSpeed *= row->maniacSpeed;
    if (AIManiac* ai = gc->maniac->GetComponent<AIManiac>()) {
      ai->waitAfterCatch = row->maniacWait;
      ai->knowsKidsAtExit = row->maniacKnowsKidsAtExit;
    }
  }
  if (UIManager* ui = UIManager::instance.get()) {
    ui->gameTime = row->gameTime;
    ui->timer = row->gameTime;
  }
}

}  // namespace fb

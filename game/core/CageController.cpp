#include "game/core/CageController.h"

#include <algorithm>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "game/core/Cage.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "game/ui/UIManager.h"

namespace fb {

CageController::CageController() : idleAnimation(Animator::StringToHash("Idle")) {}

void CageController::Awake() { instance = this; }

void CageController::Start() {
  std::vector<Cage*> found;
  gameObject()->GetComponentsInChildren<Cage>(found, false);
  for (Cage* c : found) cageList.push_back(c);
}

void CageController::PlaceToCage(Character* kid) {
  Ref<Character> k = kid;
  if (!k) return;
  Ref<Cage> cage;
  for (const Ref<Cage>& c : cageList)
    if (c && !c->isFull) {
      cage = c;
      break;
    }
  if (cage) {
    PutInCage(cage, k);
    return;
  }
  // Left where it was caught with no release to come, a kid (the player's own too) would be out
  // of play until the clock ended the match: it waits for the next cage instead.
  if (std::find(_waiting.begin(), _waiting.end(), k) != _waiting.end()) return;
  _waiting.push_back(k);
  Log::Warning(
      "No free cage for " + kid->gameObject()->name() + ": it waits for the next cage that frees",
      this);
  if (GameController::instance && GameController::instance->player == kid && UIManager::instance)
    UIManager::instance->CageWait(true);
}

void CageController::PutInCage(const Ref<Cage>& cage, const Ref<Character>& kid) {
  if (cage->posToplaceChild)
    kid->transform().SetPosition(cage->posToplaceChild->transform().position());
  cage->isFull = true;
  if (kid->animator) kid->animator->SetTrigger(idleAnimation);
  Log::Error("Placed to cage " + kid->gameObject()->name(), this);
  StartSequence(ReleaseKid(cage, kid, kReleaseTime));
  if (GameController::instance && GameController::instance->player == kid && UIManager::instance) {
    UIManager::instance->CageWait(false);
    UIManager::instance->IndicatorCage(cage->transform().position(), kReleaseTime);
  }
}

void CageController::TakeNextWaiting(const Ref<Cage>& cage) {
  while (!_waiting.empty()) {
    Ref<Character> next = _waiting.front();
    _waiting.erase(_waiting.begin());
    if (next && next->IsDead()) {
      PutInCage(cage, next);
      return;
    }
  }
}

Sequence CageController::ReleaseKid(Ref<Cage> cage, Ref<Character> kid, float time) {
  co_await Wait(time);
  if (!kid) co_return;
  if (cage->pointSpawnKids)
    kid->transform().SetPosition(cage->pointSpawnKids->transform().position());
  cage->isFull = false;
  kid->SetBodyInPlay(true);
  kid->SetIsDead(false);
  if (kid->animator) kid->animator->SetTrigger(idleAnimation);
  TakeNextWaiting(cage);
}

}  // namespace fb

#include "game/core/Maniac.h"

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/math/Math.h"
#include "engine/time/Time.h"
#include "engine/ui/Image.h"
#include "game/core/CageController.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "game/ui/FillingRegion.h"

namespace fb {

namespace {
constexpr float kStrikeTime = 0.3f;
constexpr float kFallTime = 0.9f;
constexpr float kHandsDownTime = 1.0f;
}  // namespace

Maniac::Maniac()
    : hitAnimation(Animator::StringToHash("Hit")),
      deathAnimation(Animator::StringToHash("Death")) {}

void Maniac::Update() {
  const Ref<GameController>& gc = GameController::instance;
  if (!gc || !gc->gameStarted || !character) return;

  targetKid = nullptr;
  float best = math::kMaxFloat;
  const glm::vec3 self = transform().position();
  for (const Ref<Character>& kid : gc->kids) {
    if (!kid || kid->IsDead() || !kid->gameObject()->activeSelf()) continue;
    const float d = math::Distance(self, kid->transform().position());
    if (d < best) {
      best = d;
      targetKid = kid;
    }
  }
  if (!targetKid) return;

  const float d =
      math::Distance(character->transform().position(), targetKid->transform().position());
  if (d < kTouchDistance) {
    if (!(touchedKid == targetKid)) {
      kidTouchTimer = 0.0f;
      filler = targetKid->gameObject()->GetComponentInChildren<FillingRegion>(true);
    }
    touchedKid = targetKid;
    kidTouchTimer += Time::deltaTime;
    Ref<Character> caught;
    if (kidTouchTimer >= kTouchTime) {
      touchedKid = nullptr;
      caught = targetKid;
      KidCatched(caught.get());
    }
    // The ring shows progress toward the catch, full at the moment of the catch.
    if (filler && filler->image) filler->image->fillAmount = kidTouchTimer / kTouchTime;
  } else {
    kidTouchTimer = 0.0f;
  }
}

void Maniac::KidCatched(Character* kid) {
  kid->SetIsDead(true);
  kid->SetBodyInPlay(false);
  Log::Error("Catch", kid);
  StartSequence(Attack(kid));
  onKidCatched.Invoke(kid);
}

Sequence Maniac::Attack(Ref<Character> ch) {
  Ref<Character> maniac = character;
  if (maniac) {
    maniac->SetHands(1.0f);
    if (maniac->animator) maniac->animator->SetTrigger(hitAnimation);
  }
  co_await Wait(kStrikeTime);
  if (ch && ch->animator) ch->animator->SetTrigger(deathAnimation);
  co_await Wait(kFallTime);
  if (maniac) maniac->SetHands(0.0f);
  co_await Wait(kHandsDownTime);
  if (maniac) maniac->SetScore(maniac->score() + kCatchScore);
  if (CageController::instance) CageController::instance->PlaceToCage(ch.get());
}

}  // namespace fb

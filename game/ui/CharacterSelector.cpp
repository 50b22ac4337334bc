#include "game/ui/CharacterSelector.h"

#include <cmath>

#include "engine/core/Transform.h"
#include "engine/log/Log.h"
#include "engine/math/Math.h"
#include "engine/runtime/SceneManager.h"
#include "engine/time/Time.h"
#include "game/control/CameraFollow.h"
#include "game/core/GameController.h"
#include "game/core/Maniac.h"

namespace fb {

void CharacterSelector::Start() {
  if (cam) {
    offset = cam->offset;
    cam->offset.y = kMenuOffsetY;
    cam->offset.z = kMenuOffsetZ;
  }
  if (GameController::instance)
    GameController::instance->onStartGame.Add(this, &CharacterSelector::OnGameStarted);
  Apply();
}

void CharacterSelector::Update() {
  const float t = Time::deltaTime * kTurnRate;
  // a + (b - a) * 1 need not be b in floating point; a full step lands on the target exactly.
  yRot = t >= 1.0f ? targetYRot : math::Lerp(yRot, targetYRot, t);
  if (characters) characters->transform().SetRotation(math::Euler(0.0f, yRot, 0.0f));
}

void CharacterSelector::Left() {
  if (std::fabs(yRot - targetYRot) > kAcceptAngle) return;
  isManiac = !isManiac;
  targetYRot -= kHalfTurn;
  Apply();
}

void CharacterSelector::Right() {
  if (std::fabs(yRot - targetYRot) > kAcceptAngle) return;
  isManiac = !isManiac;
  targetYRot += kHalfTurn;
  Apply();
}

void CharacterSelector::Apply() {
  if (btnManiac) btnManiac->SetActive(isManiac);
  if (btnKid) btnKid->SetActive(!isManiac);
}

void CharacterSelector::OnGameStarted() {
  Log::Error("Game started");
  if (cam) cam->offset = offset;
  if (characters) {
    // The maniac model may be the match's maniac: keep it in the world when the turntable goes.
    if (Maniac* maniac = characters->GetComponentInChildren<Maniac>())
      maniac->transform().SetParent(nullptr, true);
    characters->SetActive(false);
  }
  if (GameController::instance)
    GameController::instance->onStartGame.Remove(this, &CharacterSelector::OnGameStarted);
  Destroy(this);
}

void CharacterSelector::OnDestroy() {
  // Gone before the match started (a reload): leave no handler behind on a live controller.
  if (GameController::instance)
    GameController::instance->onStartGame.Remove(this, &CharacterSelector::OnGameStarted);
}

}  // namespace fb

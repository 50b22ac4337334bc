#include "game/ui/PlayerMarker.h"

#include "engine/core/GameObject.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"

namespace fb {

void PlayerMarker::Update() {
  if (!image) return;
  const GameController* gc = GameController::instance ? GameController::instance.get() : nullptr;
  const bool shown = gc && gc->gameStarted && gc->player;
  GameObject* go = image->gameObject();
  if (shown) image->followTarget = gc->player->gameObject();
  if (go->activeSelf() != shown) go->SetActive(shown);
}

}  // namespace fb

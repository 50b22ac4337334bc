#include "game/control/Observer.h"

#include "engine/camera/Camera.h"
#include "engine/core/GameObject.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"

namespace fb {

namespace {
const std::vector<Ref<Character>>& Kids() {
  static const std::vector<Ref<Character>> none;
  return GameController::instance ? GameController::instance->kids : none;
}
}  // namespace

void Observer::Update() {
  if (target) transform().SetPosition(target->transform().position() + glm::vec3(0.0f, 5.0f, 0.0f));
}

void Observer::Next() {
  const auto& kids = Kids();
  ++ind;
  if (ind >= static_cast<int>(kids.size())) {
    ind = -1;
    if (cam) cam->SetEnabled(false);
    return;
  }
  const Ref<Character>& kid = kids[static_cast<size_t>(ind)];
  if (!kid) return;
  if (cam) cam->SetEnabled(true);
  target = kid->gameObject();
}

void Observer::Prev() {
  const auto& kids = Kids();
  if (ind < 0) ind = static_cast<int>(kids.size());
  --ind;
  if (ind < 0) {
    ind = -1;
    if (cam) cam->SetEnabled(false);
    return;
  }
  if (cam) cam->SetEnabled(true);
  const Ref<Character>& kid = kids[static_cast<size_t>(ind)];
  if (kid) target = kid->gameObject();
}

}  // namespace fb

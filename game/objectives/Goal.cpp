#include "game/objectives/Goal.h"

#include <algorithm>

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/math/Math.h"
#include "engine/time/Time.h"
#include "engine/ui/Image.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "game/ui/FillingRegion.h"

namespace fb {

namespace {
template <class T>
bool Contains(const std::vector<Ref<T>>& list, const T* item) {
  return std::any_of(list.begin(), list.end(),
                     [item](const Ref<T>& r) { return r.object() == item; });
}
template <class T>
void RemoveFirst(std::vector<Ref<T>>& list, const T* item) {
  auto it = std::find_if(list.begin(), list.end(),
                         [item](const Ref<T>& r) { return r.object() == item; });
  if (it != list.end()) list.erase(it);
}
}  // namespace

void Goal::Activate() {
  active = true;
  if (maniacBlock) maniacBlock->SetActive(true);
  if (fillingRegion) fillingRegion->gameObject()->SetActive(true);
}

void Goal::Update() {
  if (!active) return;
  const Ref<GameController> gc = GameController::instance;
  if (!gc) return;
  const glm::vec3 self = transform().position();

  tempList.clear();
  // KidEscaped may append nothing to kids, but it destroys objects: walk a copy of the roster.
  const std::vector<Ref<Character>> roster = gc->kids;
  for (const Ref<Character>& kid : roster) {
    if (!kid) continue;
    const glm::vec3 pos = kid->transform().position();
    if (math::Distance(pos, self) <= activateDistance) tempList.push_back(kid->gameObject());
    if (exitPoint && math::Distance(pos, exitPoint->transform().position()) <= kEscapeDistance)
      gc->KidEscaped(kid.get());
  }

  for (const Ref<GameObject>& t : tempList)
    if (t && !Contains(entered, t.get())) OnEnter(t.get());

  const std::vector<Ref<GameObject>> snapshot = entered;
  for (const Ref<GameObject>& e : snapshot) {
    if (!e) {
      RemoveFirst(entered, e.get());
      continue;
    }
    if (!Contains(tempList, e.get())) OnExit(e.get());
  }

  if (!kids.empty() && openTimer < openTime) {
    openTimer += Time::deltaTime;
    if (openTimer >= openTime) {
      for (const Ref<Character>& ch : kids) ch->SetScore(ch->score() + kOpenScore);
      if (Animator* animator = gameObject()->GetComponentInChildren<Animator>(false))
        animator->SetTrigger(Animator::StringToHash("Open"));
    }
  }
  if (fillingRegion && fillingRegion->image)
    fillingRegion->image->fillAmount = openTime > 0 ? (openTime - openTimer) / openTime : 0.0f;
}

void Goal::OnEnter(GameObject* other) {
  if (Contains(entered, other)) return;
  entered.push_back(other);
  Character* ch = other->GetComponent<Character>();
  if (!ch || !GameController::instance || !GameController::instance->IsKid(ch)) return;
  if (fillingRegion) fillingRegion->gameObject()->SetActive(true);
  if (openTimer >= openTime) return;
  if (!Contains(kids, ch)) kids.push_back(ch);
}

void Goal::OnExit(GameObject* other) {
  if (!Contains(entered, other)) return;
  RemoveFirst(entered, other);
  Character* ch = other->GetComponent<Character>();
  if (!ch || !GameController::instance || !GameController::instance->IsKid(ch)) return;
  RemoveFirst(kids, ch);
  if (kids.empty() && fillingRegion) fillingRegion->gameObject()->SetActive(false);
}

}  // namespace fb

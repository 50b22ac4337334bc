#include "game/objectives/Generator.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/math/Math.h"
#include "engine/time/Time.h"
#include "engine/ui/Image.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "game/ui/FillingRegion.h"

namespace fb {

namespace {
constexpr float kRepairPerKid = 1.0f;  // health per second
constexpr float kManiacUndo = 2.0f;    // health per second
constexpr float kPointsPerSecond = 10.0f;

// Whether `p` lies within `range` of `self`, decided exactly as math::Distance(p, self) <= range
// decides it. Most characters are far from a generator: their squared distance alone rules them
// out, and only those near the range pay for the distance itself. The rounding of the square
// root and of its square moves the result by a few parts in ten million, far inside the margin.
bool InRange(const glm::vec3& p, const glm::vec3& self, float range) {
  const glm::vec3 d = p - self;
  const float reach = std::abs(range) * 1.001f;
  if (!(glm::dot(d, d) <= reach * reach)) return false;
  return math::Distance(p, self) <= range;
}
}  // namespace

void Generator::Start() {
  if (indicator) indicator->gameObject()->SetActive(true);
}

void Generator::Update() {
  const Ref<GameController>& gc = GameController::instance;
  if (!gc) return;
  const glm::vec3 self = transform().position();
  const float dt = Time::deltaTime;

  kids.clear();
  int n = 0;
  for (const Ref<Character>& kid : gc->kids) {
    if (!kid) continue;
    if (InRange(kid->transform().position(), self, activateDistance)) {
      kids.push_back(kid);
      ++n;
    }
  }
  const Ref<Character>& maniac = gc->maniac;
  const int m = maniac && InRange(maniac->transform().position(), self, activateDistance) ? 1 : 0;
  if (log) {
    const float maniacDistance =
        maniac ? math::Distance(maniac->transform().position(), self) : math::kMaxFloat;
    Log::Info(ToText(n) + " " + ToText(m) + " " + ToText(maniacDistance));
  }

  if (_health < healthMax) {
    _health += dt * static_cast<float>(n) * kRepairPerKid;
    for (const Ref<Character>& kid : kids) kid->SetScore(kid->score() + dt * kPointsPerSecond);
    if (m == 1) maniac->SetScore(maniac->score() + dt * kPointsPerSecond);
    if (_health >= healthMax) {
      Log::Info("Repaired " + ToText(!onRepaired.empty()), this);
      onRepaired.Invoke(this);
    }
  }
  if (_health > 0 && _health < healthMax) _health -= dt * kManiacUndo * static_cast<float>(m);
  if (_health < 0) _health = 0;

  if (repairSign) {
    const bool show = _health < healthMax && n >= 1;
    if (repairSign->activeSelf() != show) repairSign->SetActive(show);
  }
  // A zero healthMax is repaired from the start: show it done instead of dividing by zero.
  if (indicator && indicator->image)
    indicator->image->fillAmount = healthMax > 0 ? (healthMax - _health) / healthMax : 0.0f;

  if (n >= 1 && prevNumKids == 0)
    onStartRepair.Invoke(this);
  else if (n == 0 && prevNumKids >= 1)
    onStopRepair.Invoke(this);
  prevNumKids = n;
}

}  // namespace fb

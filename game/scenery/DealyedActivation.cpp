#include "game/scenery/DealyedActivation.h"

#include <climits>
#include <cmath>

#include "engine/core/Transform.h"
#include "engine/random/Random.h"
#include "engine/time/Time.h"

namespace fb {

int DealyedActivation::Iterations(float delay, float frameTime) {
  // The quotient is taken in float, as the two values are held: 0.025 / 0.01 is then exactly
  // 2.5 (a double quotient of the same floats lands just above it). nearbyint rounds halves to
  // even in the default rounding mode.
  // A zero frame time gives what the float quotient would (an infinite or undefined count),
  // without dividing by zero.
  if (frameTime == 0.0f) {
    if (!(delay > 0.0f) && !(delay < 0.0f)) return 1;                // 0 / 0 or NaN: undefined
    return (delay > 0.0f) != std::signbit(frameTime) ? INT_MAX : 1;  // +inf or -inf
  }
  const float quotient = delay / frameTime;
  const double n = std::nearbyint(static_cast<double>(quotient));
  const double iterations = n * 200.0;
  // A zero frame time or a huge delay would not fit an int: one batch takes everything.
  if (std::isnan(iterations)) return 1;
  if (iterations >= static_cast<double>(INT_MAX)) return INT_MAX;
  // A negative delay would give a batch that never switches anything on; treat it as 0.
  if (iterations < 1.0) return 1;
  return static_cast<int>(iterations);
}

void DealyedActivation::Start() {
  childs.clear();
  Transform& self = transform();
  for (int i = 0; i < self.childCount(); ++i) {
    GameObject* child = self.GetChild(i)->gameObject();
    childs.emplace_back(child);
    child->SetActive(false);
  }
  StartSequence(Enable());
}

Sequence DealyedActivation::Enable() {
  const int iterations = Iterations(delay, Time::deltaTime);
  for (;;) {
    if (childs.empty()) co_return;
    co_await Wait(delay);
    for (int k = 0; k < iterations; ++k) {
      if (childs.empty()) co_return;
      const int i = Random::Range(0, static_cast<int>(childs.size()));
      if (childs[static_cast<size_t>(i)]) childs[static_cast<size_t>(i)]->SetActive(true);
      childs.erase(childs.begin() + i);
      // Deliberately shifts every later draw of the game, not only ours.
      Random::InitState(static_cast<int>(static_cast<unsigned>(Random::seed()) + 1u));
    }
  }
}

}  // namespace fb

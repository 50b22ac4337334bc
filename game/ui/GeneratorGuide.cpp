#include "game/ui/GeneratorGuide.h"

#include <limits>

#include "engine/camera/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/time/Time.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "game/core/GeneratorController.h"
#include "game/objectives/Generator.h"
#include "game/ui/UIManager.h"

namespace fb {

namespace {

// How far above its foot a generator is looked for on screen: its body, not the ground.
constexpr float kLookHeight = 0.5f;

bool OnScreen(const Camera& camera, glm::vec3 world) {
  const glm::vec3 v = camera.WorldToViewportPoint(world + glm::vec3(0, kLookHeight, 0));
  return v.z > 0 && v.x >= 0 && v.x <= 1 && v.y >= 0 && v.y <= 1;
}

bool ExitsShown() {
  if (!UIManager::instance) return false;
  for (const Ref<UIFollowTarget>& i : UIManager::instance->indicatorGoal)
    if (i && i->gameObject()->activeSelf()) return true;
  return false;
}

}  // namespace

int GeneratorGuide::Choose(const std::vector<Candidate>& generators, glm::vec3 player) {
  int best = -1;
  float bestDistance = std::numeric_limits<float>::max();
  for (size_t i = 0; i < generators.size(); ++i) {
    const Candidate& g = generators[i];
    if (g.repaired) continue;
    // One in sight needs no arrow: the player sees where to go.
    if (g.onScreen) return -1;
    const float d = math::Distance(g.position, player);
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

void GeneratorGuide::Hide() {
  if (indicator && indicator->gameObject()->activeSelf()) indicator->gameObject()->SetActive(false);
}

void GeneratorGuide::Update() {
  if (!indicator || !Time::frameDrawn) return;
  const GameController* gc = GameController::instance ? GameController::instance.get() : nullptr;
  const Camera* camera = Camera::main();
  if (!gc || !gc->gameStarted || !gc->player || gc->player == gc->maniac || gc->player->IsDead() ||
      !GeneratorController::instance || !camera || ExitsShown()) {
    Hide();
    return;
  }
  std::vector<Candidate> candidates;
  std::vector<Generator*> generators;
  for (const Ref<Generator>& g : GeneratorController::instance->generatorsList) {
    if (!g) continue;
    const glm::vec3 at = g->transform().position();
    candidates.push_back({at, g->repaired(), OnScreen(*camera, at)});
    generators.push_back(g.get());
  }
  const int chosen = Choose(candidates, gc->player->transform().position());
  if (chosen < 0) {
    Hide();
    return;
  }
  indicator->target = generators[static_cast<size_t>(chosen)]->gameObject();
  indicator->player = gc->player->gameObject();
  if (!indicator->gameObject()->activeSelf()) indicator->gameObject()->SetActive(true);
}

}  // namespace fb

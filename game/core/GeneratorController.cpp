#include "game/core/GeneratorController.h"

#include "engine/math/Math.h"
#include "engine/random/Random.h"
#include "engine/runtime/SceneManager.h"
#include "game/core/GameController.h"
#include "game/core/Zone.h"
#include "game/objectives/Generator.h"
#include "game/ui/UIManager.h"

namespace fb {

void GeneratorController::Awake() { instance = this; }

void GeneratorController::Start() {
  Spawn();
  std::vector<Generator*> found;
  gameObject()->GetComponentsInChildren<Generator>(found, false);
  for (Generator* g : found) generatorsList.push_back(g);
  for (size_t i = 0; i < generatorsList.size(); ++i) {
    const Ref<Generator>& g = generatorsList[i];
    if (!g) continue;
    g->onRepaired.Add(this, &GeneratorController::OnGeneratorRepaired);
    g->index = static_cast<int>(i);
  }
}

void GeneratorController::Spawn() {
  if (!generator) return;
  for (const Ref<Zone>& zone : zones) {
    if (!zone) continue;
    std::vector<Ref<GameObject>> candidates;
    for (const Ref<GameObject>& p : zone->points)
      if (p) candidates.push_back(p);
    // Leave out the point nearest to a registered generator, so two never stand side by side.
    float best = math::kMaxFloat;
    int bestIndex = -1;
    for (const Ref<Generator>& g : generatorsList) {
      if (!g) continue;
      for (size_t k = 0; k < candidates.size(); ++k) {
        const float d =
            math::Distance(g->transform().position(), candidates[k]->transform().position());
        if (d < best) {
          best = d;
          bestIndex = static_cast<int>(k);
        }
      }
    }
    if (bestIndex >= 0) candidates.erase(candidates.begin() + bestIndex);
    // Nothing left to stand on: this zone gets no generator rather than an out-of-range pick.
    if (candidates.empty()) continue;
    const int r = Random::Range(0, static_cast<int>(candidates.size()));
    Transform* parent = generatorsParent ? &generatorsParent->transform() : nullptr;
    Instantiate(*generator->gameObject(),
                candidates[static_cast<size_t>(r)]->transform().position(), glm::quat(1, 0, 0, 0),
                parent);
  }
}

void GeneratorController::OnGeneratorRepaired(Generator* g) {
  if (UIManager::instance) UIManager::instance->GeneratorRepaired(g);
  if (GameController::instance) GameController::instance->GeneratorRepaired(g);
}

}  // namespace fb

#include "game/core/KidsSpawner.h"

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/math/Math.h"
#include "engine/random/Random.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "game/core/GeneratorController.h"
#include "game/core/Zone.h"
#include "game/objectives/Generator.h"

namespace fb {

void KidsSpawner::Awake() { instance = this; }

void KidsSpawner::Spawn(const std::vector<Ref<Character>>& kids) {
  std::vector<glm::vec3> generators;
  if (GeneratorController::instance)
    for (const Ref<Generator>& g : GeneratorController::instance->generatorsList)
      if (g) generators.push_back(g->transform().position());
  Ref<Character> maniac =
      GameController::instance ? GameController::instance->maniac : Ref<Character>();
  std::vector<Character*> placed;

  std::vector<Ref<Zone>> work = zones;
  std::vector<Ref<Zone>> order;
  while (!work.empty()) {
    const int r = Random::Range(0, static_cast<int>(work.size()));
    order.push_back(work[static_cast<size_t>(r)]);
    work.erase(work.begin() + r);
  }
  if (order.empty()) return;

  for (size_t k = 0; k < kids.size() && k < order.size(); ++k) {
    Character* kid = kids[k].get();
    const Ref<Zone>& zone = order[k];
    if (!kid) continue;
    GameObject* chosen = nullptr;
    float bestClearance = -math::kMaxFloat;
    if (zone) {
      for (const Ref<GameObject>& point : zone->points) {
        if (!point) continue;
        const glm::vec3 p = point->transform().position();
        float clearance = math::kMaxFloat;
        bool lowered = false;
        auto measure = [&](const glm::vec3& other) {
          const float d = math::Distance(p, other);
          if (d < clearance) {
            clearance = d;
            lowered = true;
          }
        };
        for (const glm::vec3& g : generators) measure(g);
        for (Character* c : placed) measure(c->transform().position());
        if (maniac) measure(maniac->transform().position());
        if (lowered && clearance > bestClearance) {
          bestClearance = clearance;
          chosen = point.get();
        }
      }
    }
    if (chosen) kid->transform().SetPosition(chosen->transform().position());
    Log::Warning("Spawn " + ToText(kid) + " at " + ToText(kid->transform().position()), kid);
    if (chosen) Log::Warning("Spawn point " + ToText(chosen), chosen);
    placed.push_back(kid);
  }
}

}  // namespace fb

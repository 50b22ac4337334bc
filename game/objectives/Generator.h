#pragma once
// Generator: a repair objective. Every kid within activateDistance adds 1 unit of repair per
// second, the maniac within the same range takes off 2; both earn 10 points per second while
// it is unrepaired. Reports itself repaired once, when health reaches healthMax.
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/event/Event.h"

namespace fb {

class Character;
class FillingRegion;

class Generator : public Behaviour {
 private:
  float _health = 0.0f;

 public:
  float healthMax = 100.0f;
  Event<Generator*> onRepaired;     // once, when the repair completes
  Event<Generator*> onStartRepair;  // kids arrived at a generator that had none in range
  Event<Generator*> onStopRepair;   // the last kid left the range
  int index = -1;                   // place in GeneratorController::generatorsList
  Ref<FillingRegion> indicator;     // ring showing the missing repair
  float activateDistance = 0.6f;    // units, inclusive
  int prevNumKids = 0;
  Ref<GameObject> repairSign;        // shown while kids repair it
  bool log = false;                  // one diagnostic line per frame
  std::vector<Ref<Character>> kids;  // kids in range this frame

  float health() const { return _health; }
  void SetHealth(float value) { _health = value; }
  // health >= healthMax; health is never clamped at the top.
  bool repaired() const { return _health >= healthMax; }

  void Start();
  void Update();
};

}  // namespace fb

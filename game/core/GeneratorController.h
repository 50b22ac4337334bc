#pragma once
// GeneratorController: creates one generator per generator zone when the map loads and keeps
// the registry of the match's generators (a generator's place in it is its `index`).
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"

namespace fb {

class Generator;
class Zone;

class GeneratorController : public Behaviour {
 public:
  static inline Ref<GeneratorController> instance;  // set when the controller wakes

  std::vector<Ref<Generator>> generatorsList;  // registration order; the scene may pre-fill it
  std::vector<Ref<Zone>> zones;                // one generator is created per zone
  Ref<Generator> generator;                    // the template copied for each created generator
  Ref<GameObject> generatorsParent;            // parent of the created generators

  // One generator per zone, at a random point; the point nearest to an already registered
  // generator is left out. A zone with no candidate left is skipped.
  void Spawn();
  // The repair handler shared by every registered generator: HUD first, then the match.
  void OnGeneratorRepaired(Generator* g);

  void Awake();
  void Start();
};

}  // namespace fb

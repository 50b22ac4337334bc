#pragma once
// KidsSpawner: deals the kid zones in random order and puts each kid on the point of its zone
// farthest from the generators, the kids placed before it and the maniac.
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

namespace fb {

class Character;
class Zone;

class KidsSpawner : public Behaviour {
 public:
  static inline Ref<KidsSpawner> instance;  // set when the spawner wakes

  std::vector<Ref<Zone>> zones;  // the kid spawn zones

  // Places the kids (their navigation agents must be off). Kids beyond the number of zones stay
  // where they are; a zone without points leaves its kid in place.
  void Spawn(const std::vector<Ref<Character>>& kids);

  void Awake();
};

}  // namespace fb

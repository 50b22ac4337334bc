#pragma once
// CageController: puts caught kids into the first free cage and releases them 7 s later.
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/seq/Sequence.h"

namespace fb {

class Cage;
class Character;

class CageController : public Behaviour {
 public:
  static constexpr float kReleaseTime = 7.0f;  // seconds in the cage

  static inline Ref<CageController> instance;  // set when the controller wakes

  CageController();

  std::vector<Ref<Cage>>
      cageList;       // tried in order; the cages under the controller are appended at start
  int idleAnimation;  // animator id of "Idle"

  // Cages a caught kid; does nothing for an absent kid or when every cage is full.
  void PlaceToCage(Character* kid);
  // Frees `kid` from `cage` after `time` seconds (skipped if the kid is gone by then).
  Sequence ReleaseKid(Ref<Cage> cage, Ref<Character> kid, float time);

  void Awake();
  void Start();
};

}  // namespace fb

#pragma once
// CageController: puts caught kids into the first free cage and releases them 7 s later. A kid
// caught while every cage is full waits where it was caught, out of play, and goes into the
// first cage that frees, with that cage's own 7 s; kids waiting together go in the order they
// were caught.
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

  // Cages a caught kid, or with every cage full puts it in line for the next cage that frees;
  // does nothing for an absent kid.
  void PlaceToCage(Character* kid);
  // The caught kids waiting for a cage, first caught first.
  const std::vector<Ref<Character>>& waiting() const { return _waiting; }
  // Frees `kid` from `cage` after `time` seconds (skipped if the kid is gone by then).
  Sequence ReleaseKid(Ref<Cage> cage, Ref<Character> kid, float time);

  void Awake();
  void Start();

 private:
  void PutInCage(const Ref<Cage>& cage, const Ref<Character>& kid);
  // The freed `cage` takes the first kid in line that is still there and still caught.
  void TakeNextWaiting(const Ref<Cage>& cage);

  std::vector<Ref<Character>> _waiting;
};

}  // namespace fb

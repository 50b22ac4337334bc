#pragma once
// Maniac: the maniac's catch by touch, whoever steers it.
//
// Every frame of a running match the nearest kid in play is timed while it stays within 0.4
// units; after 0.2 s it is caught, struck down and, 2.2 s after the catch, handed to the cages.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/event/Event.h"
#include "engine/seq/Sequence.h"

namespace fb {

class Character;
class FillingRegion;

class Maniac : public Behaviour {
 public:
  static constexpr float kTouchDistance = 0.4f;  // strictly less than this touches
  static constexpr float kTouchTime = 0.2f;      // seconds, reached or exceeded catches
  static constexpr float kCatchScore = 150.0f;

  Maniac();

  Ref<Character> character;        // the maniac's own character
  Event<Character*> onKidCatched;  // once per catch, with the caught kid
  Ref<Character> targetKid;        // nearest eligible kid of this frame
  float kidTouchTimer = 0.0f;      // seconds touchedKid has been within touching distance
  Ref<Character> touchedKid;
  Ref<FillingRegion> filler;  // the ring found on touchedKid, if any
  int hitAnimation;           // animator ids of "Hit" and "Death"
  int deathAnimation;

  void Update();
  // Takes the kid out of play, starts its attack sequence, then runs onKidCatched.
  void KidCatched(Character* kid);
  // Strike (0.3 s), fall (0.9 s), hands down (1.0 s), then score and cage.
  Sequence Attack(Ref<Character> ch);
};

}  // namespace fb

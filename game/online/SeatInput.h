#pragma once
// SeatInput: steers the character of a seat that a person holds over the network. Each frame it
// hands the character this frame's steering, as the player's drag does through UserInput: the
// direction on the ground, or zero, which stops it.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "game/online/Messages.h"

namespace fb {
class Character;
}

namespace fb::online {

class SeatInput : public Behaviour {
 public:
  Ref<Character> character;
  int seat = 0;  // [0, kSeats): 0 the maniac, 1..4 the kids

  // The steering applied from this frame's Update on, until the next call.
  void Steer(SteerInput input) { _steer = input; }
  SteerInput steering() const { return _steer; }
  void Update();

 private:
  SteerInput _steer;
};

}  // namespace fb::online

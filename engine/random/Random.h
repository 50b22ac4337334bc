#pragma once
// Random: the one shared, re-seedable generator of the game.
//
// The same seed gives the same numbers on every machine and compiler (our own xoshiro128**,
// no standard distributions). Float ranges include both ends; integer ranges exclude the top.
#include <cstdint>

namespace fb {

class Random {
 public:
  // Re-seeds the generator; `seed()` reads back the last seed given.
  static void InitState(int seed);
  static int seed();
  // Uniform between min and max, both ends possible (either order).
  static float Range(float min, float max);
  // Uniform over min .. max-1; min when max <= min.
  static int Range(int min, int max);
  // Uniform in [0, 1].
  static float value();
  // Raw 32 random bits.
  static uint32_t NextU32();

  // The generator's whole state: the four words and the last seed given (a recording keeps it,
  // so a later match of a session can be played again from where the generator stood).
  struct State {
    uint32_t words[4];
    int seed;
  };
  static State GetState();
  // Puts the generator back to `state`; all-zero words (never produced) become the state of seed
  // `state.seed`.
  static void SetState(const State& state);
};

}  // namespace fb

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
};

}  // namespace fb

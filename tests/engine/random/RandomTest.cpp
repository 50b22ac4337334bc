/*
 * Checks the seeded random generator for repeatable sequences, exact first values, and the bounds
 * of its float and integer ranges. The generator is static state shared by the tests, so each one
 * seeds it before drawing and none depends on the order they run in.
 */
#include "engine/random/Random.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <vector>

namespace {

using fb::Random;

std::vector<uint32_t> Draw(int seed, int n) {
  // Seeding here makes each call start its sequence afresh, whatever was drawn before, so two
  // results can be compared value by value.
  Random::InitState(seed);
  std::vector<uint32_t> v;
  for (int i = 0; i < n; ++i) v.push_back(Random::NextU32());
  return v;
}

TEST(Random, the_same_seed_gives_the_same_sequence_and_nearby_seeds_differ) {
  EXPECT_EQ(Draw(5, 1000), Draw(5, 1000));
  EXPECT_NE(Draw(5, 4), Draw(6, 4));
  // A negative seed is reported back with its sign intact.
  Random::InitState(-17);
  EXPECT_EQ(Random::seed(), -17);
}

// Pinned so that a change of generator (or of its seeding) shows: logs of seeded runs are
// compared across builds and machines.
struct Pinned {
  int seed;
  uint32_t first[3];
};
class RandomPinned : public ::testing::TestWithParam<Pinned> {};

TEST_P(RandomPinned, first_values_are_fixed) {
  const Pinned& p = GetParam();
  EXPECT_EQ(Draw(p.seed, 3), (std::vector<uint32_t>{p.first[0], p.first[1], p.first[2]}));
}

INSTANTIATE_TEST_SUITE_P(Random, RandomPinned,
                         ::testing::Values(Pinned{0, {3809008728u, 1133695204u, 53579671u}},
                                           Pinned{1, {2442144158u, 3238099751u, 3819917871u}},
                                           Pinned{12345, {518667457u, 440444462u, 4232892992u}}));

TEST(Random, float_ranges_take_both_ends) {
  // Seeds whose first draw is exactly the bottom and exactly the top of the range.
  Random::InitState(7343654);
  EXPECT_EQ(Random::Range(2.0f, 5.0f), 2.0f);
  Random::InitState(2168589);
  EXPECT_EQ(Random::Range(2.0f, 5.0f), 5.0f);
  // Range above used up a draw, so the seed is set again to give value() the same first draw, the
  // one that yields the top.
  Random::InitState(2168589);
  EXPECT_EQ(Random::value(), 1.0f);
}

TEST(Random, float_ranges_stay_inside_in_either_order) {
  Random::InitState(3);
  for (int i = 0; i < 100000; ++i) {
    float a = Random::Range(-1.5f, 2.5f);
    ASSERT_GE(a, -1.5f);
    ASSERT_LE(a, 2.5f);
    // Bounds given high end first must still yield values from 1 to 3.
    float b = Random::Range(3.0f, 1.0f);
    ASSERT_GE(b, 1.0f);
    ASSERT_LE(b, 3.0f);
  }
  EXPECT_EQ(Random::Range(4.0f, 4.0f), 4.0f);
}

// Integer ranges: every value of [min, max) turns up, max never; an empty range gives min.
struct IntCase {
  int min, max;
};
std::ostream& operator<<(std::ostream& os, const IntCase& c) {
  return os << "[" << c.min << ", " << c.max << ")";
}
class RandomInt : public ::testing::TestWithParam<IntCase> {};

TEST_P(RandomInt, covers_the_range_and_never_returns_the_top) {
  const IntCase& c = GetParam();
  Random::InitState(11);
  std::set<int> seen;
  for (int i = 0; i < 20000; ++i) {
    int v = Random::Range(c.min, c.max);
    if (c.max <= c.min) {
      ASSERT_EQ(v, c.min);
      continue;
    }
    ASSERT_GE(v, c.min);
    ASSERT_LT(v, c.max);
    seen.insert(v);
  }
  // The width is taken in long long because INT_MAX - INT_MIN overflows int. Only ranges of at
  // most 16 values must be covered in full: 20000 draws can't miss one of six by plausible chance,
  // but can't visit 4294967295.
  if (c.max > c.min && static_cast<long long>(c.max) - c.min <= 16) {
    EXPECT_EQ(seen.size(), static_cast<size_t>(c.max - c.min));
  }
}

INSTANTIATE_TEST_SUITE_P(Random, RandomInt,
                         ::testing::Values(IntCase{0, 1}, IntCase{0, 2}, IntCase{0, 6},
                                           IntCase{-3, 3}, IntCase{5, 5}, IntCase{5, 3},
                                           IntCase{INT_MIN, INT_MAX},
                                           IntCase{INT_MAX - 2, INT_MAX}));

}  // namespace

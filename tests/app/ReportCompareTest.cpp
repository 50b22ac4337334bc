// What `sim --compare` says changed: the win rate's difference with its significance, worked
// out by hand, the counts' differences, and which cells it sets against each other.
#include <gtest/gtest.h>

#include "app/headless/ReportCompare.h"
#include "tests/support/ParamName.h"

namespace {

using fb::app::Difference;
using fb::app::ReportCell;

struct RateCase {
  const char* name;
  int winsA, nA, winsB, nB;
  double diff, low, high, p;  // by hand: the unpooled interval, the pooled z test's p
};
std::ostream& operator<<(std::ostream& os, const RateCase& c) { return os << c.name; }
class RateDifference : public ::testing::TestWithParam<RateCase> {};

TEST_P(RateDifference, matches_the_z_test_of_two_proportions) {
  const RateCase& c = GetParam();
  const Difference d = fb::app::RateDifference(c.winsA, c.nA, c.winsB, c.nB);
  EXPECT_NEAR(d.diff, c.diff, 1e-9);
  EXPECT_NEAR(d.low, c.low, 5e-4);
  EXPECT_NEAR(d.high, c.high, 5e-4);
  EXPECT_NEAR(d.p, c.p, 5e-4);
}

INSTANTIATE_TEST_SUITE_P(Report, RateDifference,
                         ::testing::Values(
                             // 50.3 % against 46.6 %: se 0.02234, pooled z 1.6556.
                             RateCase{"three_points_within_chance", 503, 1000, 466, 1000, -0.037,
                                      -0.0808, 0.0068, 0.0978},
                             // 50 % against 55 % of 1000: pooled z 2.2383.
                             RateCase{"five_points_significant", 500, 1000, 550, 1000, 0.05, 0.0064,
                                      0.0936, 0.0252},
                             RateCase{"no_change", 300, 600, 300, 600, 0, -0.0566, 0.0566, 1.0},
                             // Every match won on both sides: no spread, no difference.
                             RateCase{"all_won", 10, 10, 20, 20, 0, 0, 0, 1.0}),
                         fbtest::ParamName());

TEST(MeanDifference, welchs_standard_error) {
  // Means 2 and 3, sample variances 1 and 1, ten each: se sqrt(0.2), z 2.2361.
  const std::vector<double> a = {1, 3, 1, 3, 1, 3, 1, 3, 2, 2};
  const std::vector<double> b = {2, 4, 2, 4, 2, 4, 2, 4, 3, 3};
  const Difference d = fb::app::MeanDifference(a, b);
  EXPECT_NEAR(d.a, 2, 1e-12);
  EXPECT_NEAR(d.diff, 1, 1e-12);
  const double se = std::sqrt((8.0 / 9) / 10 * 2);
  EXPECT_NEAR(d.high - d.diff, 1.959964 * se, 1e-5);
  EXPECT_NEAR(d.p, std::erfc(1.0 / se / std::sqrt(2.0)), 1e-9);
}

ReportCell Cell(const char* side, const char* difficulty) { return {side, difficulty, {}, {}}; }

TEST(PairCells, same_cells_pair_and_two_lone_cells_pair_whatever_they_are) {
  const std::vector<ReportCell> a = {Cell("kid", "normal"), Cell("maniac", "normal")};
  const std::vector<ReportCell> b = {Cell("maniac", "normal"), Cell("kid", "hard")};
  const auto same = fb::app::PairCells(a, b);
  ASSERT_EQ(same.size(), 1u);
  EXPECT_EQ(same[0].first->Tag(), "maniac-normal");
  EXPECT_EQ(same[0].second->Tag(), "maniac-normal");
  // Two difficulties, one file each.
  const std::vector<ReportCell> normal = {Cell("kid", "normal")}, hard = {Cell("kid", "hard")};
  const auto levels = fb::app::PairCells(normal, hard);
  ASSERT_EQ(levels.size(), 1u);
  EXPECT_EQ(levels[0].second->Tag(), "kid-hard");
  // Nothing in common among several: nothing to compare.
  EXPECT_TRUE(fb::app::PairCells(a, {Cell("kid", "easy"), Cell("maniac", "hard")}).empty());
}

}  // namespace

// The match clock as the rooms send it: a seat printing the centiseconds back as run prints the
// clock must read the same tenth, also where the clock lies at the edge of one.
#include "app/server/OnlineRoomMatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "tests/support/ParamName.h"

namespace {

std::string Tenths(float seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

struct ClockCase {
  const char* name;
  float seconds;
};
std::ostream& operator<<(std::ostream& os, const ClockCase& c) { return os << c.name; }

class MatchClockOnTheWire : public ::testing::TestWithParam<ClockCase> {};

// Rows: a clock just under and just over the middle of a tenth (as frames of 1/60 s land there
// every sixth frame, the float a hair off either way), a whole tenth, the first frame, a long
// match.
TEST_P(MatchClockOnTheWire, reads_back_as_the_tenth_run_prints) {
  const float t = GetParam().seconds;
  const uint32_t centis = fb::server::MatchCentis(t);
  EXPECT_EQ(Tenths(static_cast<float>(centis) / 100.0f), Tenths(t)) << "centis " << centis;
  EXPECT_LE(std::abs(static_cast<double>(centis) - static_cast<double>(t) * 100.0), 2.0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MatchClockOnTheWire,
    ::testing::Values(ClockCase{"just_under_the_middle", std::nextafter(95.35f, 0.0f)},
                      ClockCase{"just_over_the_middle", std::nextafter(95.35f, 1000.0f)},
                      ClockCase{"the_middle_itself", 95.35f}, ClockCase{"a_whole_tenth", 200.0f},
                      ClockCase{"frames_of_a_sixtieth", 5721.0f / 60.0f},
                      ClockCase{"first_frame", 1.0f / 60.0f}, ClockCase{"an_hour", 3599.95f}),
    fbtest::ParamName());

TEST(MatchClockOnTheWire, no_clock_is_zero) {
  EXPECT_EQ(fb::server::MatchCentis(0.0f), 0u);
  EXPECT_EQ(fb::server::MatchCentis(-3.0f), 0u);
  EXPECT_EQ(fb::server::MatchCentis(std::numeric_limits<float>::quiet_NaN()), 0u);
}

}  // namespace

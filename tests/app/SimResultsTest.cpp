// What sim keeps of a match: the win-rate interval, the line a job hands to the parent, the table.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/headless/MatchRecord.h"
#include "app/headless/SimResults.h"

#include "tests/support/ParamName.h"

namespace {

using fb::app::Interval;
using fb::app::MatchEvent;
using fb::app::MatchStats;
using fb::app::Outcome;

struct IntervalCase {
  int wins, n;
  double low, high;  // Wilson score interval at 95 %, worked out by hand
};
std::ostream& operator<<(std::ostream& os, const IntervalCase& c) {
  return os << c.wins << "/" << c.n;
}

class WinInterval : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(WinInterval, matches_the_wilson_score_interval) {
  const IntervalCase& c = GetParam();
  const Interval ci = fb::app::WinInterval(c.wins, c.n);
  EXPECT_NEAR(ci.low, c.low, 5e-4);
  EXPECT_NEAR(ci.high, c.high, 5e-4);
}

INSTANTIATE_TEST_SUITE_P(App, WinInterval,
                         ::testing::Values(IntervalCase{50, 100, 0.4038, 0.5962},
                                           // The edges stay inside 0..1 and are not empty.
                                           IntervalCase{0, 10, 0.0, 0.2775},
                                           IntervalCase{10, 10, 0.7225, 1.0},
                                           IntervalCase{500, 1000, 0.4691, 0.5309},
                                           // No matches: nothing is known.
                                           IntervalCase{0, 0, 0.0, 1.0}));

MatchStats Sample() {
  MatchStats s;
  s.seed = -42;
  s.side = "maniac";
  s.difficulty = "hard";
  s.result.outcome = Outcome::PlayerLost;
  s.result.maniacScore = 1267;
  s.result.kidsScore = 11958;
  s.result.reward = 100;
  s.result.matchTime = 123.25f;
  s.events = {{MatchEvent::Kind::Repair, 52.5f, {-16, 0, 11}, "Generator"},
              {MatchEvent::Kind::Catch, 60.0f, {1.5f, 0, -2.25f}, "Kid \"2\""},
              {MatchEvent::Kind::Stuck, 70.0f, {3, 0, 4}, "Maniac"},
              {MatchEvent::Kind::Escape, 119.875f, {8.9f, 0, -21.5f}, "Kid3"}};
  return s;
}

TEST(SimResults, a_match_survives_the_trip_from_a_job_to_the_parent) {
  const MatchStats s = Sample();
  const std::string line = fb::app::EncodeStats(s);
  EXPECT_EQ(line.find('\n'), std::string::npos) << "one line per match";
  MatchStats back;
  ASSERT_TRUE(fb::app::DecodeStats(line, back)) << line;
  EXPECT_EQ(back.seed, -42);
  EXPECT_EQ(back.side, "maniac");
  EXPECT_EQ(back.difficulty, "hard");
  EXPECT_EQ(back.result.outcome, Outcome::PlayerLost);
  EXPECT_EQ(back.result.maniacScore, 1267);
  EXPECT_EQ(back.result.kidsScore, 11958);
  EXPECT_FLOAT_EQ(back.result.matchTime, 123.25f);
  ASSERT_EQ(back.events.size(), s.events.size());
  for (size_t i = 0; i < s.events.size(); ++i) {
    EXPECT_EQ(back.events[i].kind, s.events[i].kind) << i;
    EXPECT_EQ(back.events[i].who, s.events[i].who) << i;
    EXPECT_FLOAT_EQ(back.events[i].time, s.events[i].time) << i;
    EXPECT_FLOAT_EQ(back.events[i].position.z, s.events[i].position.z) << i;
  }
}

// The figures added after the first results files: written and read back, and a line from before
// them still reads, as none.
TEST(SimResults, releases_exits_and_the_still_spell_travel_and_older_lines_still_read) {
  MatchStats s = Sample();
  s.releases = {{31.5f, {-15.2f, 0, -10.5f}, "Kid1"}, {80.25f, {14.8f, 0, 16.5f}, "Kid \"2\""}};
  s.exitsOpened = 2;
  s.maniacStill = {64.125f, 17.25f, {2.8f, 0, 2.75f}};
  MatchStats back;
  ASSERT_TRUE(fb::app::DecodeStats(fb::app::EncodeStats(s), back));
  ASSERT_EQ(back.releases.size(), 2u);
  EXPECT_EQ(back.releases[1].who, "Kid \"2\"");
  EXPECT_FLOAT_EQ(back.releases[0].time, 31.5f);
  EXPECT_FLOAT_EQ(back.releases[0].position.x, -15.2f);
  EXPECT_EQ(back.exitsOpened, 2);
  EXPECT_FLOAT_EQ(back.maniacStill.seconds, 17.25f);
  EXPECT_FLOAT_EQ(back.maniacStill.position.z, 2.75f);

  std::string older = fb::app::EncodeStats(Sample());
  for (const char* field : {"releases", "exitsOpened", "maniacStill"}) {
    nlohmann::json j = nlohmann::json::parse(older);
    j.erase(field);
    older = j.dump();
  }
  ASSERT_TRUE(fb::app::DecodeStats(older, back)) << older;
  EXPECT_TRUE(back.releases.empty());
  EXPECT_EQ(back.exitsOpened, 0);
  EXPECT_EQ(back.maniacStill.seconds, 0);
  EXPECT_EQ(back.events.size(), Sample().events.size());
}

// Times and places are written to the millisecond and millimetre in their shortest form, not as
// the 17 digits of the float widened to a double; a position a hair below zero reads 0.
TEST(SimResults, numbers_are_written_to_three_decimals) {
  MatchStats s = Sample();
  s.result.matchTime = 52.199375f;
  s.events = {{MatchEvent::Kind::Catch, 40.416221f, {18.858146f, -0.00042f, -4.8909602f}, "Kid4"}};
  const std::string line = fb::app::EncodeStats(s);
  EXPECT_NE(line.find("\"matchTime\":52.199,"), std::string::npos) << line;
  EXPECT_NE(line.find("\"time\":40.416,"), std::string::npos) << line;
  EXPECT_NE(line.find("\"x\":18.858,\"y\":0.0,\"z\":-4.891}"), std::string::npos) << line;
  MatchStats back;
  ASSERT_TRUE(fb::app::DecodeStats(line, back)) << line;
  EXPECT_NEAR(back.events[0].position.x, 18.858146f, 0.0005f);
}

TEST(SimResults, lines_that_are_not_a_match_are_refused) {
  MatchStats s;
  for (const char* bad : {"", "{", "[]", "{\"seed\": 1}", "1 0 0 2 4 1 0 165 ПРОИГРЫШ"})
    EXPECT_FALSE(fb::app::DecodeStats(bad, s)) << bad;
  std::string wrongKind = fb::app::EncodeStats(Sample());
  wrongKind.replace(wrongKind.find("\"catch\""), 7, "\"nap\"");
  EXPECT_FALSE(fb::app::DecodeStats(wrongKind, s));
}

TEST(SimResults, csv_row_has_a_value_under_every_column) {
  const std::string header = fb::app::CsvHeader(), row = fb::app::CsvRow(Sample());
  auto commas = [](const std::string& t) { return std::count(t.begin(), t.end(), ','); };
  EXPECT_EQ(commas(row), commas(header));
  EXPECT_EQ(row, "-42,maniac,hard,loss,1267,11958,100,123.25,1,1,1,1,0,0.50,0");
}

struct SpellCase {
  const char* name;
  std::vector<std::pair<const char*, float>> stucks;  // who, match time
  float longest;
};
std::ostream& operator<<(std::ostream& os, const SpellCase& c) { return os << c.name; }

class LongestStuck : public ::testing::TestWithParam<SpellCase> {};

// The stuck rule fires after half a second slow and again each time the character stays slow;
// a spell is a run of one character's lines at most a second apart.
TEST_P(LongestStuck, joins_one_characters_lines_into_spells) {
  const SpellCase& c = GetParam();
  std::vector<MatchEvent> events;
  for (auto [who, t] : c.stucks) events.push_back({MatchEvent::Kind::Stuck, t, {}, who});
  events.push_back({MatchEvent::Kind::Catch, 1.0f, {}, "Kid1"});  // other events do not count
  EXPECT_FLOAT_EQ(fb::app::MatchRecord::LongestStuck(events), c.longest);
}

INSTANTIATE_TEST_SUITE_P(
    App, LongestStuck,
    ::testing::Values(
        SpellCase{"None", {}, 0.0f}, SpellCase{"One", {{"Kid1", 5.0f}}, 0.5f},
        SpellCase{
            "RunOfLines", {{"Kid1", 5.0f}, {"Kid1", 5.5f}, {"Kid1", 6.5f}, {"Kid1", 8.0f}}, 2.0f},
        SpellCase{"GapOverASecondStartsAgain", {{"Kid1", 5.0f}, {"Kid1", 6.25f}}, 0.5f},
        // Another character's line in between neither joins nor breaks the run.
        SpellCase{
            "Interleaved",
            {{"Kid1", 5.0f}, {"Maniac", 5.2f}, {"Kid1", 5.9f}, {"Kid1", 6.8f}, {"Kid1", 7.7f}},
            3.2f}),
    fbtest::ParamName());

}  // namespace

// What sim reports means what it says: the summary counts finished matches and wins (a match cut
// off unfinished is neither) and averages each kind of event under its own name; each CSV and
// JSON count sits under its own column. The matches are made by hand with a different number of
// every kind of event, so that two counts that changed places show.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/headless/SimResults.h"

namespace {

using fb::app::MatchStats;
using fb::app::Outcome;
using Kind = fb::app::MatchEvent::Kind;

MatchStats Match(int seed, Outcome outcome, float time, std::map<Kind, int> counts) {
  MatchStats s;
  s.seed = seed;
  s.side = "kid";
  s.difficulty = "normal";
  s.result.outcome = outcome;
  s.result.matchTime = time;
  s.result.maniacScore = 100 + seed;
  s.result.kidsScore = 200 + seed;
  s.result.reward = 300 + seed;
  float at = 1;
  for (const auto& [kind, n] : counts)
    for (int i = 0; i < n; ++i) {
      fb::app::MatchEvent e;
      e.kind = kind;
      e.time = at;
      at += 20;  // stuck lines this far apart are separate spells
      e.who = "Kid" + std::to_string(i);
      s.events.push_back(e);
    }
  return s;
}

std::string Summary(const std::vector<MatchStats>& all) {
  fb::app::Options o;
  o.side = "kid";
  o.seed = 1;
  o.matches = static_cast<int>(all.size());
  ::testing::internal::CaptureStdout();
  fb::app::PrintSummary(o, all);
  return ::testing::internal::GetCapturedStdout();
}

TEST(SimSummary, counts_wins_and_finished_matches_and_averages_each_kind_of_event) {
  // Seven repairs, six catches, three escapes, one stuck line and two put-backs over three
  // matches: a win, a loss, and one cut off before its end.
  std::vector<MatchStats> all = {
      Match(1, Outcome::PlayerWon, 100, {{Kind::Repair, 2}, {Kind::Catch, 1}, {Kind::Escape, 3}}),
      Match(2, Outcome::PlayerLost, 165,
            {{Kind::Repair, 4}, {Kind::Catch, 5}, {Kind::Stuck, 1}, {Kind::PutBack, 2}}),
      Match(3, Outcome::Unfinished, 50, {{Kind::Repair, 1}})};
  all[0].playerEscaped = true;
  const std::string text = Summary(all);
  EXPECT_NE(text.find("3 matches as the kid (seeds 1..3)"), std::string::npos) << text;
  EXPECT_NE(text.find("finished            2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("player wins         1 (33.3 %"), std::string::npos) << text;
  EXPECT_NE(text.find("player escaped      1 (33 %)"), std::string::npos) << text;
  EXPECT_NE(text.find("per match: 2.3 repairs, 2.0 catches, 1.0 escapes, 105.0 s"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"Stuck\" lines       1 (0.33 per match)"), std::string::npos) << text;
  EXPECT_NE(text.find("put back on the mesh 2"), std::string::npos) << text;
}

TEST(SimSummary, matches_cut_off_are_no_wins) {
  const std::string text =
      Summary({Match(1, Outcome::Unfinished, 3600, {}), Match(2, Outcome::Unfinished, 3600, {})});
  EXPECT_NE(text.find("finished            0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("player wins         0 (0.0 %"), std::string::npos) << text;
}

// Every column of the CSV row under its own header, and the same counts in the JSON line.
TEST(SimSummary, each_count_sits_under_its_own_column) {
  MatchStats s = Match(7, Outcome::PlayerLost, 123.5f,
                       {{Kind::Repair, 2},
                        {Kind::Catch, 3},
                        {Kind::Escape, 1},
                        {Kind::Stuck, 4},
                        {Kind::PutBack, 5}});
  s.playerEscaped = false;
  auto cells = [](const std::string& line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    for (std::string cell; std::getline(in, cell, ',');) out.push_back(cell);
    return out;
  };
  const std::vector<std::string> names = cells(fb::app::CsvHeader());
  const std::vector<std::string> values = cells(fb::app::CsvRow(s));
  ASSERT_EQ(names.size(), values.size());
  std::map<std::string, std::string> row;
  for (size_t i = 0; i < names.size(); ++i) row[names[i]] = values[i];
  const std::map<std::string, std::string> expected = {
      {"seed", "7"},       {"side", "kid"},          {"difficulty", "normal"},
      {"outcome", "loss"}, {"maniac_score", "107"},  {"kids_score", "207"},
      {"reward", "307"},   {"match_time", "123.50"}, {"repairs", "2"},
      {"catches", "3"},    {"escapes", "1"},         {"stucks", "4"},
      {"put_backs", "5"},  {"player_escaped", "0"}};
  for (const auto& [column, value] : expected) EXPECT_EQ(row[column], value) << column;

  const nlohmann::json j = nlohmann::json::parse(fb::app::EncodeStats(s));
  const std::map<std::string, int> counts = {
      {"repairs", 2}, {"catches", 3}, {"escapes", 1}, {"stucks", 4}, {"putBacks", 5}};
  for (const auto& [key, n] : counts) EXPECT_EQ(j.value(key, -1), n) << key;
}

}  // namespace

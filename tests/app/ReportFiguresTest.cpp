// What a balance report reads off a cell's matches and off the map: re-catches by their window
// after a release, the hottest square, the shared heat's units, the maniac's still spells and
// the marks of the real map.
#include <gtest/gtest.h>

#include <cmath>

#include "app/headless/MatchRecord.h"
#include "app/headless/ReportFigures.h"
#include "app/headless/ReportMap.h"
#include "engine/runtime/SceneManager.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "tests/support/ParamName.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fb::app::MatchEvent;
using fb::app::MatchRelease;
using fb::app::MatchStats;
using fb::app::ReportCell;
using fb::app::ReportMap;

MatchEvent Catch(float t, const std::string& who, glm::vec3 p = {}) {
  return {MatchEvent::Kind::Catch, t, p, who};
}

struct RecatchCase {
  const char* name;
  float release;           // Kid1's release, seconds
  std::string caughtName;  // who is caught after it
  float catchTime;
  int recatches;
};
std::ostream& operator<<(std::ostream& os, const RecatchCase& c) { return os << c.name; }
class Recatch : public ::testing::TestWithParam<RecatchCase> {};

TEST_P(Recatch, counts_a_catch_within_five_seconds_of_that_kids_release) {
  const RecatchCase& c = GetParam();
  ReportCell cell{"maniac", "normal", {}, {}};
  MatchStats s;
  s.events = {Catch(10, "Kid1"), Catch(c.catchTime, c.caughtName)};
  s.releases = {MatchRelease{c.release, {}, "Kid1"}};
  cell.matches.push_back(s);
  const fb::app::CellFigures f = fb::app::ComputeFigures(cell, ReportMap{});
  EXPECT_EQ(f.catches, 2);
  EXPECT_EQ(f.recatches, c.recatches);
}

INSTANTIATE_TEST_SUITE_P(
    Report, Recatch,
    ::testing::Values(RecatchCase{"just_inside", 19.2f, "Kid1", 24.2f, 1},
                      RecatchCase{"just_after", 19.2f, "Kid1", 24.3f, 0},
                      RecatchCase{"at_the_release", 19.2f, "Kid1", 19.2f, 1},
                      RecatchCase{"another_kid", 19.2f, "Kid2", 20.0f, 0},
                      // A catch before the release is the one that caged the kid.
                      RecatchCase{"before_the_release", 19.2f, "Kid1", 18.0f, 0}),
    fbtest::ParamName());

TEST(ReportFigures, hottest_square_names_its_share_and_the_nearest_placed_object) {
  ReportMap map;
  map.marks = {{ReportMap::Mark::Kind::Release, {-13.5f, 0, -10.4f}, "release0"},
               {ReportMap::Mark::Kind::Cage, {17, 0, 17}, "cage1"}};
  ReportCell cell{"kid", "normal", {}, {}};
  MatchStats a, b;
  a.events = {{MatchEvent::Kind::Stuck, 1, {-12.5f, 0, -9.5f}, "Kid1"},
              {MatchEvent::Kind::Stuck, 2, {-12.1f, 0, -8.2f}, "Kid2"},
              {MatchEvent::Kind::Stuck, 3, {5, 0, 5}, "Maniac"}};
  b.events = {{MatchEvent::Kind::Stuck, 4, {-14.1f, 0, -9.9f}, "Kid3"}};  // the next square west
  cell.matches = {a, b};
  const fb::app::HotSpot s = fb::app::ComputeFigures(cell, map).stuckSpot;
  EXPECT_EQ(s.count, 2);
  EXPECT_DOUBLE_EQ(s.share, 0.5);
  EXPECT_FLOAT_EQ(s.centre.x, -13);
  EXPECT_FLOAT_EQ(s.centre.z, -9);
  EXPECT_EQ(s.nearest, "release0");
  EXPECT_NEAR(s.nearestDistance, std::hypot(0.5f, 1.4f), 1e-4);
}

TEST(ReportFigures, escapes_and_catches_by_the_outer_wall) {
  ReportMap map;
  map.groundMin = {-20, -20}, map.groundMax = {20, 20};
  map.walkable = {{-20, 0, -20}, {20, 0, -20}, {20, 0, 20}};
  ReportCell cell{"kid", "hard", {}, {}};
  MatchStats s;
  s.events = {Catch(1, "Kid1", {17.1f, 0, 0}),   // 2.9 from the east wall
              Catch(2, "Kid2", {0, 0, -16.9f}),  // 3.1 from the south wall
              {MatchEvent::Kind::Escape, 3, {9, 0, -22}, "Kid3"}};
  cell.matches = {s, s, MatchStats{}};
  const fb::app::CellFigures f = fb::app::ComputeFigures(cell, map);
  EXPECT_EQ(f.catches, 4);
  EXPECT_EQ(f.catchesNearWall, 2);
  EXPECT_EQ(f.escapes[0], 1);
  EXPECT_EQ(f.escapes[1], 2);
}

// The heat's unit is events per match per square unit: one event in each of two matches, far
// from the grid's edges, sums to half an event per match over the map.
TEST(HeatGrid, integrates_to_events_per_match_and_peaks_only_on_the_walkable_map) {
  ReportMap map;
  // Walkable: the square x, z in [0, 10]; the grid reaches a unit beyond.
  map.walkable = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 0}, {10, 0, 10}, {0, 0, 10}};
  fb::app::HeatGrid g = fb::app::HeatGrid::Over(map);
  g.Add({{5, 0, 5}}, 2);
  double sum = 0;
  for (float v : g.value) sum += v * fb::app::HeatGrid::kCell * fb::app::HeatGrid::kCell;
  EXPECT_NEAR(sum, 0.5, 1e-4);
  EXPECT_NEAR(g.At(5.1f, 5.1f), g.Peak(), g.Peak() * 0.05);
  // An event beyond the walkable edge shows no peak of its own there.
  fb::app::HeatGrid edge = fb::app::HeatGrid::Over(map);
  edge.Add({{10.8f, 0, 5}}, 1);
  EXPECT_LT(edge.Peak(), edge.At(10.8f, 5));
}

// The maniac stands at one spot with no kid near, then a kid comes within five units.
TEST(MatchRecord, the_maniacs_still_spell_ends_when_a_kid_comes_near_or_it_moves) {
  fbtest::SceneTestContext ctx(0.1f);
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [
    {"id": "game", "name": "Game", "components": [
      {"type": "GameController", "maniac": "@maniac/Character", "kids": ["@kid/Character"]}]},
    {"id": "kid", "name": "Kid", "position": [20, 0, 0], "components": [{"type": "Character"}]},
    {"id": "maniac", "name": "Maniac", "position": [0, 0, 0], "components": [{"type": "Character"}]}
  ]})"));
  ctx.Step(1);
  auto* gc = ctx.Get<fb::GameController>("Game");
  auto* kid = ctx.Get<fb::Character>("Kid");
  auto* maniac = ctx.Get<fb::Character>("Maniac");
  gc->gameStarted = true;
  fb::app::MatchRecord record;
  auto run = [&](float seconds) {
    for (int f = 0; f < static_cast<int>(std::lround(seconds / 0.1f)); ++f) {
      ctx.Step(1);
      record.Observe();
    }
  };
  run(4);                                            // 4 s still
  maniac->transform().SetPosition({0.3f, 0, 0.3f});  // a shuffle within half a unit
  run(2);                                            // still, 6 s in all
  kid->transform().SetPosition({4.0f, 0, 0});        // a kid comes near: the spell ends
  run(3);
  kid->transform().SetPosition({20, 0, 0});
  maniac->transform().SetPosition({8, 0, 8});
  run(2);  // a new spell of 2 s
  const fb::app::StillSpell s = record.longestStill();
  EXPECT_NEAR(s.seconds, 6.0f, 0.25f);
  EXPECT_NEAR(s.position.x, 0.0f, 1e-4);
}

// The real map: every placed object a designer tunes is there, named, with the ground's edge.
TEST(ReportMap, reads_every_placed_object_of_the_map) {
  fbtest::SceneTestContext ctx(1.0f / 60.0f);
  ASSERT_TRUE(static_cast<bool>(fb::SceneManager::LoadImmediately("Game2")));
  const ReportMap map = fb::app::ReadReportMap(ctx.scene());
  auto count = [&](ReportMap::Mark::Kind k) {
    int n = 0;
    for (const ReportMap::Mark& m : map.marks) n += m.kind == k;
    return n;
  };
  using K = ReportMap::Mark::Kind;
  EXPECT_EQ(count(K::Cage), 3);
  EXPECT_EQ(count(K::Release), 3);
  EXPECT_EQ(count(K::Exit), 2);
  EXPECT_EQ(count(K::ExitPoint), 2);
  EXPECT_EQ(count(K::ManiacStart), 1);
  EXPECT_EQ(count(K::Generator), 19);  // six zones' spots
  EXPECT_EQ(count(K::KidSpawn), 12);
  EXPECT_FALSE(map.walkable.empty());
  EXPECT_FLOAT_EQ(map.groundMin.x, -20);
  EXPECT_FLOAT_EQ(map.groundMax.y, 20);
  int walls = 0, gates = 0, posts = 0;
  for (const ReportMap::Block& b : map.blocks) {
    walls += b.kind == ReportMap::Block::Kind::Wall;
    gates += b.kind == ReportMap::Block::Kind::Gate;
    posts += b.kind == ReportMap::Block::Kind::Post;
  }
  EXPECT_EQ(walls, 30);
  EXPECT_EQ(gates, 4);  // each exit's gate and the block that keeps the maniac out
  EXPECT_EQ(posts, 14);
  const ReportMap::Mark* near = map.Nearest({-15, 0, -11});
  ASSERT_NE(near, nullptr);
  EXPECT_EQ(near->label, "release0");
}

}  // namespace

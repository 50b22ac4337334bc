// The maniac AI: generator assessment, task choice, noticing and losing kids, the catch
// handler's standstill, roaming, the chase and the generator approach.
#include <limits>

#include "engine/math/Math.h"
#include "engine/nav/NavMeshSystem.h"
#include "engine/random/Random.h"
#include "game/core/Maniac.h"
#include "game/objectives/Generator.h"
#include "tests/game/ai/AITestSupport.h"
#include "tests/support/ParamName.h"

namespace aitest {
namespace {

using fb::AIManiac;
using fb::Generator;
using Task = fb::AIManiac::Task;

constexpr float kMax = std::numeric_limits<float>::max();

// The maniac at the origin with its AI; kids without AI; generators placed by each test.
class ManiacTest : public AITest {
 protected:
  explicit ManiacTest(float dt = 0.1f) : AITest(dt) {}
  AIManiac* Make(AIScene scene, int kids = 2, int generators = 0) {
    scene.Maniac({0, 0, 0});
    for (int i = 0; i < kids; ++i)
      scene.Kid("kid" + std::to_string(i), {30, 0, 30.0f + 2.0f * i}, false);
    for (int i = 0; i < generators; ++i) scene.Generator({-30, 0, -30.0f - 2.0f * i});
    if (!Load(scene)) return nullptr;
    AIManiac* ai = ManiacAI();
    ai->StartGame();
    return ai;
  }
  // A coarser grid: these tests measure distances between objects, not along the mesh.
  AIManiac* Make(int kids = 2, int generators = 0) {
    AIScene scene;
    scene.navmesh = R"({"cellSize": 0.25, "cellHeight": 0.1, "agentRadius": 0.2})";
    return Make(scene.Ground(80, 80), kids, generators);
  }
  fb::Character* KidBody(int i) { return Body("kid" + std::to_string(i)); }
  Generator* Gen(int i) { return ctx.Get<Generator>("Generator" + std::to_string(i)); }
};

// ---- ShouldCheckGenerator: threshold 0 under 8.25, else min(d / 100, 0.5) ----

struct CheckRow {
  const char* name;
  float distance;
  float repairedFraction;
  bool worth;
};
class ShouldCheckTest : public ManiacTest, public ::testing::WithParamInterface<CheckRow> {};

INSTANTIATE_TEST_SUITE_P(
    Rows, ShouldCheckTest,
    ::testing::Values(CheckRow{"near_untouched", 8, 0, false},
                      CheckRow{"near_any_repair", 8, 0.01f, true},
                      CheckRow{"at_near_limit_needs_hundredths", 8.25f, 0.08f, false},
                      CheckRow{"at_near_limit_above_hundredths", 8.25f, 0.09f, true},
                      CheckRow{"thirty_at_three_tenths", 30, 0.3f, false},
                      CheckRow{"thirty_above_three_tenths", 30, 0.31f, true},
                      CheckRow{"fifty_at_half", 50, 0.5f, false},
                      CheckRow{"far_capped_at_half", 70, 0.51f, true},
                      CheckRow{"repaired", 3, 1.0f, false}),
    fbtest::ParamName());

TEST_P(ShouldCheckTest, weighs_repair_against_distance) {
  AIManiac* ai = Make(0, 1);
  ASSERT_NE(ai, nullptr);
  Place(Gen(0), {GetParam().distance, 0, 0});
  Gen(0)->SetHealth(GetParam().repairedFraction * Gen(0)->healthMax);
  EXPECT_EQ(ai->ShouldCheckGenerator(*Gen(0)), GetParam().worth);
}

// ---- task choice ----

struct ManiacTaskRow {
  const char* name;
  int generators;                // known, unrepaired, all this many
  float generatorDistance;       // of generator 0, the only one with repair progress (< 0: none)
  std::vector<float> knownKids;  // distances of the known kids (on the +z axis)
  Task to;
  bool pathKept;                 // havePath survives the choice
  Task from = Task::SearchKids;  // the task on entry
  int entryGenerator = -1;       // targetGenerator on entry (-1: none)
};
class ManiacTaskTest : public ManiacTest, public ::testing::WithParamInterface<ManiacTaskRow> {};

INSTANTIATE_TEST_SUITE_P(
    Rows, ManiacTaskTest,
    ::testing::Values(
        ManiacTaskRow{"nothing_known_roams", 4, -1, {}, Task::SearchKids, true},
        ManiacTaskRow{"known_kid_no_generator_chases", 4, -1, {20}, Task::GoToKid, false},
        ManiacTaskRow{"generator_no_kid", 4, 6, {}, Task::GoToGenerator, false},
        ManiacTaskRow{"few_generators_kid_just_close", 4, 6, {5.49f}, Task::GoToKid, false},
        ManiacTaskRow{"few_generators_kid_at_detect", 4, 6, {5.5f}, Task::GoToGenerator, false},
        ManiacTaskRow{"many_generators_kid_under_twice_a", 5, 7, {13.9f}, Task::GoToKid, false},
        ManiacTaskRow{"many_generators_kid_at_twice_a", 5, 7, {14.0f}, Task::GoToGenerator, false},
        ManiacTaskRow{"many_generators_kid_under_eleven", 5, 5, {10.9f}, Task::GoToKid, false},
        ManiacTaskRow{"many_generators_kid_far", 5, 5, {11.0f}, Task::GoToGenerator, false},
        ManiacTaskRow{"nearest_known_kid_counts", 5, 5, {30, 10.9f}, Task::GoToKid, false},
        // Far generators need progress: 1 of 100 is not worth 9 units.
        ManiacTaskRow{"far_generator_not_worth_it", 4, 9, {}, Task::SearchKids, true},
        // Same task: the path stays, unless the generator changed.
        ManiacTaskRow{"same_generator_keeps_the_path",
                      4,
                      6,
                      {},
                      Task::GoToGenerator,
                      true,
                      Task::GoToGenerator,
                      0},
        ManiacTaskRow{"other_generator_drops_the_path",
                      4,
                      6,
                      {},
                      Task::GoToGenerator,
                      false,
                      Task::GoToGenerator,
                      1},
        ManiacTaskRow{"chase_goes_on", 4, -1, {20}, Task::GoToKid, true, Task::GoToKid},
        ManiacTaskRow{"generator_given_up_for_roaming",
                      4,
                      -1,
                      {},
                      Task::SearchKids,
                      false,
                      Task::GoToGenerator,
                      0}),
    fbtest::ParamName());

TEST_P(ManiacTaskTest, chooses_the_task) {
  const ManiacTaskRow& row = GetParam();
  AIManiac* ai = Make(static_cast<int>(row.knownKids.size()), row.generators);
  ASSERT_NE(ai, nullptr);
  if (row.generatorDistance >= 0) {
    Place(Gen(0), {row.generatorDistance, 0, 0});
    Gen(0)->SetHealth(1);
  }
  for (size_t i = 0; i < row.knownKids.size(); ++i) {
    Place(KidBody(static_cast<int>(i)), {0, 0, row.knownKids[i]});
    ai->knownKids.push_back(KidBody(static_cast<int>(i)));
  }
  ai->unknownKids.clear();
  ai->task = row.from;
  if (row.entryGenerator >= 0) ai->targetGenerator = Gen(row.entryGenerator);
  ai->havePath = true;
  ai->SelectTaskModule();
  EXPECT_EQ(ai->task, row.to) << AIManiac::TaskName(ai->task);
  EXPECT_EQ(ai->havePath, row.pathKept);
  // A generator stays chosen when a kid takes precedence over it; one not worth a visit is not.
  const bool chosen =
      row.to == Task::GoToGenerator || (row.to == Task::GoToKid && row.generatorDistance >= 0);
  EXPECT_EQ(static_cast<bool>(ai->targetGenerator), chosen);
  if (chosen) {
    EXPECT_TRUE(ai->targetGenerator == Gen(0));
  }
}

TEST_F(ManiacTest, waiting_ignores_open_exits_and_known_kids) {
  AIManiac* ai = Make(2, 0);
  ASSERT_NE(ai, nullptr);
  ai->task = Task::Wait;
  ai->canExit = true;
  ai->SelectTaskModule();
  EXPECT_EQ(ai->task, Task::Wait);
  EXPECT_EQ(ai->unknownKids.size(), 2u);
}

TEST_F(ManiacTest, open_exits_make_every_kid_known_for_good) {
  AIManiac* ai = Make(2, 0);
  ASSERT_NE(ai, nullptr);
  ai->canExit = true;
  ai->SelectTaskModule();
  EXPECT_EQ(ai->task, Task::GoToKid);
  ASSERT_EQ(ai->knownKids.size(), 2u);
  EXPECT_TRUE(ai->knownKids[0] == KidBody(0));
  EXPECT_TRUE(ai->unknownKids.empty());
  ai->CheckTaskModule();  // 40 units away, but no kid is lost any more
  EXPECT_EQ(ai->knownKids.size(), 2u);
}

TEST_F(ManiacTest, open_exits_without_kids_roam) {
  AIManiac* ai = Make(0, 0);
  ASSERT_NE(ai, nullptr);
  ai->canExit = true;
  ai->task = Task::GoToKid;
  ai->SelectTaskModule();
  EXPECT_EQ(ai->task, Task::SearchKids);
}

// Five "Select task" lines in a full choice, one when it stops early.
TEST_F(ManiacTest, task_choice_lines) {
  AIManiac* ai = Make(0, 1);
  ASSERT_NE(ai, nullptr);
  Place(Gen(0), {50, 0, 0});
  ai->log = true;
  ai->SelectTaskModule();
  EXPECT_EQ(ctx.log->CountPrefix("Select task "), 5u);
  EXPECT_TRUE(ctx.log->Contains("Select task SearchKids"));
  EXPECT_TRUE(ctx.log->Contains("Select task SearchKids  " + fb::ToText(kMax)));
  EXPECT_TRUE(
      ctx.log->Contains("Select task SearchKids  " + fb::ToText(kMax) + " " + fb::ToText(kMax)));
  EXPECT_EQ(ai->info, fb::ToText(kMax) + " " + fb::ToText(kMax) + " 0");
  EXPECT_EQ(ai->info2, "0.5(0) ") << "threshold, then the repaired fraction; no generator chosen";
  ai->task = Task::Wait;
  ctx.log->lines.clear();
  ai->SelectTaskModule();
  EXPECT_EQ(ctx.log->CountPrefix("Select task "), 1u);
}

// ---- noticing and losing kids ----

struct SightRow {
  const char* name;
  bool known;  // the kid starts known (else unknown)
  float distance;
  bool dead;
  bool knownAfter;
  const char* line;  // expected information line, or ""
};
class ManiacSightTest : public ManiacTest, public ::testing::WithParamInterface<SightRow> {};

INSTANTIATE_TEST_SUITE_P(
    Rows, ManiacSightTest,
    ::testing::Values(SightRow{"noticed_inside", false, 5.49f, false, true,
                               "Found kid0 (Character)"},
                      SightRow{"not_noticed_at_distance", false, 5.5f, false, false, ""},
                      SightRow{"caught_kid_not_noticed", false, 1, true, false, ""},
                      SightRow{"kept_at_loss_distance", true, 8.25f, false, true, ""},
                      SightRow{"lost_beyond", true, 8.26f, false, false, "Lost kid0 (Character)"}),
    fbtest::ParamName());

TEST_P(ManiacSightTest, knows_kids_by_distance) {
  const SightRow& row = GetParam();
  AIManiac* ai = Make(1, 0);
  ASSERT_NE(ai, nullptr);
  ai->exploredPoints = {{50, 0, 50}};
  Place(KidBody(0), {row.distance, 0, 0});
  KidBody(0)->SetIsDead(row.dead);
  if (row.known) {
    ai->unknownKids.clear();
    ai->knownKids = {KidBody(0)};
  }
  ctx.log->lines.clear();
  ai->CheckTaskModule();
  EXPECT_EQ(ai->knownKids.size(), row.knownAfter ? 1u : 0u);
  EXPECT_EQ(ai->unknownKids.size(), row.knownAfter ? 0u : 1u);
  if (*row.line) {
    EXPECT_EQ(ctx.log->Count(row.line), 1u);
    EXPECT_EQ(ctx.log->lines.back().context, "kid0 (Character)");
  } else {
    EXPECT_EQ(ctx.log->lines.size(), 0u);
  }
  // Noticing a kid forgets where the maniac has been.
  EXPECT_EQ(ai->exploredPoints.empty(), !row.known && row.knownAfter);
}

TEST_F(ManiacTest, destroyed_kids_leave_both_lists) {
  AIManiac* ai = Make(2, 0);
  ASSERT_NE(ai, nullptr);
  ai->knownKids = {KidBody(1)};
  ai->unknownKids = {KidBody(0)};
  fb::Destroy(KidBody(0)->gameObject());
  fb::Destroy(KidBody(1)->gameObject());
  ctx.Step(1);
  ai->CheckTaskModule();
  EXPECT_TRUE(ai->knownKids.empty());
  EXPECT_TRUE(ai->unknownKids.empty());
}

// ---- the catch: forget the kid, stand still 1.2 s, then roam ----

class ManiacCatchTest : public ManiacTest {
 protected:
  ManiacCatchTest() : ManiacTest(0.125f) {}
};

TEST_F(ManiacCatchTest, stands_still_for_the_wait_then_roams) {
  AIManiac* ai = Make(2, 0);
  ASSERT_NE(ai, nullptr);
  Place(KidBody(0), {3, 0, 0});
  ctx.Step(1);
  ASSERT_EQ(ai->knownKids.size(), 1u);
  ai->log = true;
  KidBody(0)->SetIsDead(true);
  ctx.Get<fb::Maniac>("maniac")->onKidCatched.Invoke(KidBody(0));
  EXPECT_EQ(ai->task, Task::Wait);
  EXPECT_FLOAT_EQ(ai->waitTimer, 1.2f);
  EXPECT_TRUE(ai->knownKids.empty());
  ASSERT_EQ(ai->unknownKids.size(), 2u);
  EXPECT_TRUE(ai->unknownKids.back() == KidBody(0));

  ai->canExit = true;  // does not end the wait
  ctx.log->lines.clear();
  ctx.Step(9);  // 9 x 0.125 = 1.125 s
  EXPECT_EQ(ai->task, Task::Wait);
  EXPECT_FALSE(ai->havePath);
  EXPECT_FALSE(Body("maniac")->isMoving);
  EXPECT_EQ(ctx.log->CountPrefix("Calculate path to "), 0u) << "no query while waiting";
  EXPECT_EQ(ctx.log->CountPrefix("Select task "), 9u) << "one line per waiting frame";
  ctx.Step(1);
  EXPECT_EQ(ai->task, Task::SearchKids);
}

// A kid caught before the maniac noticed it stays on the unknown list once: when it is freed
// and noticed, it is known and nowhere else.
TEST_F(ManiacCatchTest, unnoticed_kid_caught_is_listed_once) {
  AIManiac* ai = Make(2, 0);
  ASSERT_NE(ai, nullptr);
  ASSERT_EQ(ai->unknownKids.size(), 2u);
  ctx.Get<fb::Maniac>("maniac")->onKidCatched.Invoke(KidBody(1));
  EXPECT_EQ(ai->unknownKids.size(), 2u);
  ai->task = Task::SearchKids;
  Place(KidBody(1), {3, 0, 0});
  ai->CheckTaskModule();
  ASSERT_EQ(ai->knownKids.size(), 1u);
  EXPECT_TRUE(ai->knownKids[0] == KidBody(1));
  ASSERT_EQ(ai->unknownKids.size(), 1u);
  EXPECT_TRUE(ai->unknownKids[0] == KidBody(0));
}

// The standstill ends in the check whose subtraction reaches zero or less.
struct WaitRow {
  const char* name;
  float left;
  float dt;
  Task after;
};
class ManiacWaitTest : public ManiacTest, public ::testing::WithParamInterface<WaitRow> {};
INSTANTIATE_TEST_SUITE_P(Rows, ManiacWaitTest,
                         ::testing::Values(WaitRow{"runs_out_exactly", 0.25f, 0.25f,
                                                   Task::SearchKids},
                                           WaitRow{"a_little_left", 0.2500001f, 0.25f, Task::Wait},
                                           WaitRow{"overrun", 0.1f, 0.25f, Task::SearchKids},
                                           WaitRow{"zero_frame_time", 0.25f, 0.0f, Task::Wait}),
                         fbtest::ParamName());

TEST_P(ManiacWaitTest, counts_the_standstill_down) {
  AIManiac* ai = Make(0, 0);
  ASSERT_NE(ai, nullptr);
  ai->task = Task::Wait;
  ai->waitTimer = GetParam().left;
  fb::Time::deltaTime = GetParam().dt;
  ai->CheckTaskModule();
  EXPECT_EQ(ai->task, GetParam().after) << AIManiac::TaskName(ai->task);
  EXPECT_FLOAT_EQ(ai->waitTimer, GetParam().left - GetParam().dt);
}

TEST_F(ManiacTest, catch_handler_goes_with_the_component) {
  AIManiac* ai = Make(1, 0);
  ASSERT_NE(ai, nullptr);
  fb::Maniac* m = ctx.Get<fb::Maniac>("maniac");
  EXPECT_EQ(m->onKidCatched.size(), 1u);
  fb::Destroy(ai);
  ctx.Step(1);
  EXPECT_EQ(m->onKidCatched.size(), 0u);
}

// ---- roaming ----

// A visited point closer than 4 to the drawn candidate makes it redrawn; one at exactly 4 does not.
struct VisitedRow {
  const char* name;
  float offset;  // of the visited point from the first draw
  bool redrawn;
};
class ManiacVisitedTest : public ManiacTest, public ::testing::WithParamInterface<VisitedRow> {};
INSTANTIATE_TEST_SUITE_P(Rows, ManiacVisitedTest,
                         ::testing::Values(VisitedRow{"just_within", 3.9f, true},
                                           VisitedRow{"at_the_radius", 4.0f, false}),
                         fbtest::ParamName());

TEST_P(ManiacVisitedTest, roams_to_an_unvisited_point) {
  AIManiac* ai = Make(0, 0);
  ASSERT_NE(ai, nullptr);
  ai->task = Task::SearchKids;
  fb::Random::InitState(5);
  const int x0 = fb::Random::Range(-30, 30), z0 = fb::Random::Range(-30, 30);
  const int x1 = fb::Random::Range(-30, 30), z1 = fb::Random::Range(-30, 30);
  ai->exploredPoints = {{static_cast<float>(x0) + GetParam().offset, 0, static_cast<float>(z0)}};
  const bool secondFresh = glm::distance(glm::vec3(x1, 0, z1), ai->exploredPoints[0]) >= 4.0f;
  ASSERT_TRUE(secondFresh) << "seed choice";
  fb::Random::InitState(5);
  ai->SelectTargetModule();
  EXPECT_EQ(ai->targetPoint, GetParam().redrawn ? glm::vec3(x1, 0, z1) : glm::vec3(x0, 0, z0));
  EXPECT_EQ(Pos(ai->target.get()), ai->targetPoint);
}

// Everything within reach visited (169 points every 5.5 units): ten tests fail and the
// eleventh draw is taken untested. Over 200 points: the record is emptied and the first draw
// passes.
struct RoamRow {
  const char* name;
  float spacing;
  int drawUsed;  // 0-based
  bool cleared;
};
class ManiacRoamTest : public ManiacTest, public ::testing::WithParamInterface<RoamRow> {};
INSTANTIATE_TEST_SUITE_P(Rows, ManiacRoamTest,
                         ::testing::Values(RoamRow{"all_visited", 5.5f, 10, false},
                                           RoamRow{"record_too_long", 4.0f, 0, true}),
                         fbtest::ParamName());

TEST_P(ManiacRoamTest, gives_up_or_forgets) {
  AIManiac* ai = Make(0, 0);
  ASSERT_NE(ai, nullptr);
  ai->task = Task::SearchKids;
  for (float x = -33; x <= 33.01f; x += GetParam().spacing)
    for (float z = -33; z <= 33.01f; z += GetParam().spacing)
      ai->exploredPoints.push_back({x, 0, z});
  const size_t recorded = ai->exploredPoints.size();
  ASSERT_EQ(recorded > 200, GetParam().cleared);
  fb::Random::InitState(9);
  glm::vec3 expected(0.0f);
  for (int i = 0; i <= GetParam().drawUsed; ++i) {
    const int x = fb::Random::Range(-30, 30), z = fb::Random::Range(-30, 30);
    expected = glm::vec3(x, 0, z);
  }
  fb::Random::InitState(9);
  ai->SelectTargetModule();
  EXPECT_EQ(ai->targetPoint, expected);
  EXPECT_EQ(ai->exploredPoints.size(), GetParam().cleared ? 0u : recorded);
}

TEST_F(ManiacTest, open_exits_roam_between_exits) {
  AIManiac* ai = Make(
      AIScene().Ground(80, 80).Exit({10, 0, 0}, {11, 0, 0}).Exit({-10, 0, 0}, {-11, 0, 0}), 0, 0);
  ASSERT_NE(ai, nullptr);
  ai->canExit = true;
  int east = 0;
  for (int i = 0; i < 20; ++i) {
    ai->SelectTargetModule();
    EXPECT_EQ(std::abs(ai->targetPoint.x), 10.0f);
    EXPECT_EQ(ai->targetPoint.z, 0.0f);
    east += ai->targetPoint.x > 0;
  }
  EXPECT_GT(east, 0);
  EXPECT_LT(east, 20);
}

// With no exits to roam between, roaming goes on as before they opened.
TEST_F(ManiacTest, open_exits_without_any_exit_roam_the_map) {
  AIManiac* ai = Make(0, 0);
  ASSERT_NE(ai, nullptr);
  ai->canExit = true;
  ai->SelectTargetModule();
  EXPECT_LE(std::abs(ai->targetPoint.x), 30.0f);
  EXPECT_LE(std::abs(ai->targetPoint.z), 30.0f);
}

// ---- the chase ----

TEST_F(ManiacTest, chases_the_kid_with_the_shorter_path_earlier_on_ties) {
  AIManiac* ai = Make(AIScene().Ground(40, 40).Ground(6, 6, {0, 0, 40}), 3, 0);
  ASSERT_NE(ai, nullptr);
  Place(KidBody(0), {0, 0, 40});  // another island: unreachable, never chased
  Place(KidBody(1), {4, 0, 0});
  Place(KidBody(2), {-4, 0, 0});
  ai->knownKids = {KidBody(0), KidBody(1), KidBody(2)};
  ai->unknownKids.clear();
  ai->task = Task::GoToKid;
  // The kids are measured over a few frames, one new measurement a frame.
  for (int frame = 0; frame < 3; ++frame) {
    ++fb::Time::frameCount;
    ai->havePath = false;
    ai->SelectTargetModule();
    EXPECT_TRUE(ai->targetKid == KidBody(1)) << "frame " << frame;
  }
  EXPECT_EQ(Pos(ai->target.get()), glm::vec3(4, 0, 0));

  KidBody(1)->SetIsDead(true);
  ai->havePath = true;
  ai->CheckTaskModule();
  EXPECT_FALSE(ai->havePath) << "a caught target drops the chase";
  ++fb::Time::frameCount;
  ai->SelectTargetModule();
  EXPECT_TRUE(ai->targetKid == KidBody(2));
}

// Choosing whom to chase takes one new measurement a frame: the first choice is made among
// the kids measured so far, the others join in the frames after, and a measurement is reused
// for a few frames before the way is measured again.
TEST_F(ManiacTest, chase_measures_one_kid_a_frame_and_reuses_fresh_lengths) {
  AIManiac* ai = Make(AIScene().Ground(40, 40), 3, 0);
  ASSERT_NE(ai, nullptr);
  auto* nav = ctx.scene().GetSystem<fb::NavMeshSystem>();
  Place(KidBody(0), {8, 0, 0});
  Place(KidBody(1), {0, 0, 6});
  Place(KidBody(2), {-3, 0, 0});
  ai->knownKids = {KidBody(0), KidBody(1), KidBody(2)};
  ai->unknownKids.clear();
  ai->task = Task::GoToKid;
  std::vector<uint64_t> searches;
  std::vector<const fb::Character*> chased;
  for (int frame = 0; frame < 10; ++frame) {
    ++fb::Time::frameCount;
    // A step on each frame, so that no measurement is a search the mesh remembers.
    Place(Body("maniac"), {0, 0, 0.01f * static_cast<float>(frame)});
    const uint64_t before = nav->searchCount();
    ai->havePath = false;
    ai->SelectTargetModule();
    searches.push_back(nav->searchCount() - before);
    chased.push_back(ai->targetKid.get());
  }
  EXPECT_EQ(searches, (std::vector<uint64_t>{1, 1, 1, 0, 0, 0, 1, 1, 1, 0}));
  EXPECT_EQ(chased[0], KidBody(0)) << "the only one measured yet";
  EXPECT_EQ(chased[1], KidBody(1));
  EXPECT_EQ(chased[2], KidBody(2)) << "the nearest, once all are in";
  EXPECT_EQ(chased[9], KidBody(2));
}

struct SlackRow {
  const char* name;
  float moved;
  bool requery;
};
class ManiacSlackTest : public ManiacTest, public ::testing::WithParamInterface<SlackRow> {};
INSTANTIATE_TEST_SUITE_P(Rows, ManiacSlackTest,
                         ::testing::Values(SlackRow{"at_slack", 0.2f, false},
                                           SlackRow{"beyond", 0.21f, true}),
                         fbtest::ParamName());

TEST_P(ManiacSlackTest, re_aims_when_the_kid_has_moved_away_from_the_marker) {
  AIManiac* ai = Make(1, 0);
  ASSERT_NE(ai, nullptr);
  Place(KidBody(0), {4, 0, 0});
  ai->knownKids = {KidBody(0)};
  ai->unknownKids.clear();
  ai->task = Task::GoToKid;
  ai->SelectTargetModule();
  ai->havePath = true;
  Place(KidBody(0), {4, 0, GetParam().moved});
  ai->CheckTaskModule();
  EXPECT_EQ(ai->havePath, !GetParam().requery);
}

// ---- the generator approach: just inside its range on the maniac's side ----

struct ApproachRow {
  const char* name;
  float distance;
  float markerX;
};
class ManiacApproachTest : public ManiacTest, public ::testing::WithParamInterface<ApproachRow> {};
// Generator at the origin's +x, activateDistance 0.6.
INSTANTIATE_TEST_SUITE_P(Rows, ManiacApproachTest,
                         ::testing::Values(ApproachRow{"outside", 5, 4.5f},
                                           ApproachRow{"at_range", 0.6f, 0}),
                         fbtest::ParamName());

TEST_P(ManiacApproachTest, targets_just_inside_the_range) {
  AIManiac* ai = Make(0, 1);
  ASSERT_NE(ai, nullptr);
  Place(Gen(0), {GetParam().distance, 0, 0});
  ai->targetGenerator = Gen(0);
  ai->task = Task::GoToGenerator;
  ai->SelectTargetModule();
  EXPECT_NEAR(Pos(ai->target.get()).x, GetParam().markerX, 1e-5f);
}

}  // namespace
}  // namespace aitest

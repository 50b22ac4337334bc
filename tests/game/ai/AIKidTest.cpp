// The kid AI: task choice, avoidance after a flight, the targets of each task, discovery.
#include <algorithm>
#include <cmath>

#include "engine/math/Math.h"
#include "engine/random/Random.h"
#include "game/objectives/Generator.h"
#include "game/objectives/Goal.h"
#include "tests/game/ai/AITestSupport.h"
#include "tests/support/ParamName.h"

namespace aitest {
namespace {

using fb::AIKid;
using Task = fb::AIKid::Task;
using fb::Generator;

// A kid at the origin, the maniac (no AI) placed by each test, three generators far off.
class KidTest : public AITest {
 protected:
  AIKid* Make(AIScene scene = AIScene().Ground(40, 40)) {
    scene.Kid("kid", {0, 0, 0}).Maniac({15, 0, 15}, false);
    scene.Generator({0, 0, 18}).Generator({0, 0, -18}).Generator({18, 0, 0});
    if (!Load(scene)) return nullptr;
    AIKid* ai = Kid();
    ai->StartGame();
    return ai;
  }
  Generator* Gen(int i) { return ctx.Get<Generator>("Generator" + std::to_string(i)); }
};

// ---- task choice ----

struct TaskRow {
  const char* name;
  Task from;
  float maniacDistance;
  bool canExit;
  int unknown;    // generators left undiscovered (of the three)
  int known;      // discovered ones
  float missing;  // < 0: no target generator; else the target's missing repair (GoToGenerator)
  Task to;
  bool pathCleared;
};
class KidTaskTest : public KidTest, public ::testing::WithParamInterface<TaskRow> {};

// maniacDetectDistance 6; maniac moveSpeed 2.5.
INSTANTIATE_TEST_SUITE_P(
    Rows, KidTaskTest,
    ::testing::Values(
        TaskRow{"exits_open", Task::SearchGenerator, 3, true, 1, 1, -1, Task::GoToExit, true},
        TaskRow{"exits_open_again", Task::GoToExit, 3, true, 1, 1, -1, Task::GoToExit, false},
        TaskRow{"maniac_at_detect_distance", Task::SearchGenerator, 6, false, 3, 0, -1,
                Task::SearchGenerator, false},
        TaskRow{"maniac_inside_detect_distance", Task::SearchGenerator, 5.99f, false, 3, 0, -1,
                Task::EscapeFromManiac, true},
        TaskRow{"flight_at_twice_goes_on", Task::EscapeFromManiac, 12, false, 3, 0, -1,
                Task::EscapeFromManiac, false},
        TaskRow{"flight_ends_beyond_twice", Task::EscapeFromManiac, 12.01f, false, 3, 0, -1,
                Task::SearchGenerator, true},
        TaskRow{"flight_ends_with_nothing_left", Task::EscapeFromManiac, 13, false, 0, 0, -1,
                Task::None, true},
        TaskRow{"nearly_done_keeps_going", Task::GoToGenerator, 5, false, 0, 1, 2,
                Task::GoToGenerator, false},
        TaskRow{"not_nearly_done_flees", Task::GoToGenerator, 5, false, 0, 1, 3,
                Task::EscapeFromManiac, true},
        TaskRow{"repaired_target_does_not_hold", Task::GoToGenerator, 5, false, 0, 1, 0,
                Task::EscapeFromManiac, true},
        TaskRow{"nearly_done_only_when_heading_there", Task::SearchGenerator, 5, false, 0, 1, 2,
                Task::EscapeFromManiac, true},
        TaskRow{"known_beats_exploring", Task::SearchGenerator, 20, false, 2, 1, -1,
                Task::GoToGenerator, true},
        TaskRow{"both_lists_keep_the_way_to_the_nearest", Task::GoToGenerator, 20, false, 2, 1, 5,
                Task::GoToGenerator, false},
        TaskRow{"both_lists_without_a_target_plan", Task::GoToGenerator, 20, false, 2, 1, -1,
                Task::GoToGenerator, true},
        TaskRow{"only_known_keeps_its_path", Task::GoToGenerator, 20, false, 0, 1, 5,
                Task::GoToGenerator, false},
        TaskRow{"nothing_left_keeps_the_task", Task::None, 20, false, 0, 0, -1, Task::None, false}),
    fbtest::ParamName());

TEST_P(KidTaskTest, chooses_the_task) {
  const TaskRow& row = GetParam();
  AIKid* ai = Make();
  ASSERT_NE(ai, nullptr);
  Place(Body("maniac"), {row.maniacDistance, 0, 0});
  ai->unknownGenerators.clear();
  for (int i = 0; i < row.unknown; ++i) ai->unknownGenerators.push_back(Gen(i));
  for (int i = row.unknown; i < row.unknown + row.known; ++i) ai->knownGenerators.push_back(Gen(i));
  if (row.missing >= 0) {
    Generator* g = ai->knownGenerators.front().get();
    g->SetHealth(g->healthMax - row.missing);
    ai->targetGenerator = g;
  }
  ai->task = row.from;
  ai->canExit = row.canExit;
  ai->havePath = true;
  ai->SelectTaskModule();
  EXPECT_EQ(ai->task, row.to) << AIKid::TaskName(ai->task);
  EXPECT_EQ(ai->havePath, !row.pathCleared);
}

// On its way to a generator a kid keeps its path only while that generator is the nearest it
// knows: one that has become nearer, or its own repaired and forgotten, makes it plan anew.
TEST_F(KidTest, way_to_a_generator_is_planned_anew_when_another_is_nearer) {
  AIKid* ai = Make();
  ASSERT_NE(ai, nullptr);
  ai->unknownGenerators = {Gen(2)};
  ai->knownGenerators = {Gen(0), Gen(1)};
  ai->targetGenerator = Gen(1);
  ai->task = Task::GoToGenerator;
  Place(Gen(1), {0, 0, -6});
  ai->havePath = true;
  ai->SelectTaskModule();
  EXPECT_TRUE(ai->havePath) << "its own is the nearest";
  Place(Gen(0), {0, 0, 5});
  ai->SelectTaskModule();
  EXPECT_FALSE(ai->havePath) << "another has come nearer";
  EXPECT_EQ(ai->task, Task::GoToGenerator);
  ai->knownGenerators = {Gen(1)};
  ai->havePath = true;
  ai->SelectTaskModule();
  EXPECT_TRUE(ai->havePath);
  ai->knownGenerators = {Gen(0)};  // its own was repaired and forgotten
  ai->SelectTaskModule();
  EXPECT_FALSE(ai->havePath);
}

TEST_F(KidTest, log_line_names_task_exit_flag_distance_and_alarm) {
  AIKid* ai = Make();
  ASSERT_NE(ai, nullptr);
  Place(Body("maniac"), {2.5f, 0, 0});
  ai->log = true;
  ai->task = Task::SearchGenerator;
  ai->SelectTaskModule();
  EXPECT_TRUE(ctx.log->Contains("SearchGenerator False 2.5 True"));
}

// ---- avoidance after a flight ----

TEST_F(KidTest, flight_near_the_target_generator_avoids_it_for_five_seconds) {
  AIKid* ai = Make();
  ASSERT_NE(ai, nullptr);
  ai->unknownGenerators.clear();
  ai->knownGenerators = {Gen(0)};
  ai->targetGenerator = Gen(0);
  ai->task = Task::GoToGenerator;
  Place(Body("maniac"), {0, 0, 5});  // 5 from the kid, 13 from the generator
  ai->SelectTaskModule();
  ASSERT_EQ(ai->task, Task::EscapeFromManiac);
  EXPECT_FALSE(ai->compromisedGenerator) << "the maniac was not near the generator";

  Place(Gen(0), {0, 0, 9});  // now the maniac is 4 from it
  ai->task = Task::GoToGenerator;
  ai->SelectTaskModule();
  ASSERT_EQ(ai->task, Task::EscapeFromManiac);
  EXPECT_TRUE(ai->compromisedGenerator == Gen(0));

  Place(Body("maniac"), {0, 0, 13});
  ai->SelectTaskModule();  // the flight ends: the generator goes on the avoided list
  EXPECT_EQ(ai->task, Task::GoToGenerator);
  EXPECT_TRUE(ai->knownGenerators.empty());
  ASSERT_EQ(ai->compromitedGenerators.size(), 1u);
  EXPECT_EQ(ai->timers, std::vector<float>{5.0f});

  fb::Time::deltaTime = 0.5f;
  for (int i = 0; i < 9; ++i) ai->AvoidanceCountdown();
  EXPECT_TRUE(ai->knownGenerators.empty()) << "0.5 s of avoidance left";
  ai->AvoidanceCountdown();
  EXPECT_TRUE(ai->compromitedGenerators.empty());
  EXPECT_TRUE(ai->timers.empty());
  ASSERT_EQ(ai->knownGenerators.size(), 1u);
  EXPECT_TRUE(ai->knownGenerators[0] == Gen(0));
}

TEST_F(KidTest, flight_ended_by_open_exits_avoids_nothing) {
  AIKid* ai = Make();
  ASSERT_NE(ai, nullptr);
  ai->knownGenerators = {Gen(0)};
  ai->task = Task::EscapeFromManiac;
  ai->compromisedGenerator = Gen(0);
  ai->canExit = true;
  ai->SelectTaskModule();
  EXPECT_EQ(ai->task, Task::GoToExit);
  EXPECT_TRUE(ai->compromitedGenerators.empty());
}

// ---- targets ----

TEST_F(KidTest, walks_to_the_nearest_generator_on_its_own_side_earlier_wins_ties) {
  AIKid* ai = Make();
  ASSERT_NE(ai, nullptr);
  Place(Gen(0), {0, 0, 4});
  Place(Gen(1), {0, 0, -4});
  Place(Gen(2), {4, 0, 0});
  ai->knownGenerators = {Gen(2), Gen(0), Gen(1)};
  ai->task = Task::GoToGenerator;
  ai->havePath = false;
  Decide(ai);
  EXPECT_TRUE(ai->targetGenerator == Gen(2));
  EXPECT_NEAR(glm::distance(ai->targetPoint, glm::vec3(3.65f, 0, 0)), 0.0f, 1e-5f);
  EXPECT_EQ(Pos(ai->target.get()), ai->targetPoint);
  EXPECT_EQ(ai->info, "Here1 4 (3.65, 0.00, 0.00)");
}

struct StandRow {
  const char* name;
  float distance;
  bool ownPosition;
};
class KidStandTest : public KidTest, public ::testing::WithParamInterface<StandRow> {};
INSTANTIATE_TEST_SUITE_P(Rows, KidStandTest,
                         ::testing::Values(StandRow{"at_limit", 0.36f, true},
                                           StandRow{"beyond", 0.37f, false}),
                         fbtest::ParamName());

TEST_P(KidStandTest, at_the_generator_stays_put) {
  AIKid* ai = Make();
  ASSERT_NE(ai, nullptr);
  Place(Gen(0), {GetParam().distance, 0, 0});
  ai->knownGenerators = {Gen(0)};
  ai->task = Task::GoToGenerator;
  Decide(ai);
  if (GetParam().ownPosition) {
    EXPECT_EQ(ai->targetPoint, glm::vec3(0.0f));
    EXPECT_NE(ai->info.find(" | Here2 "), std::string::npos);
  } else {
    EXPECT_NEAR(ai->targetPoint.x, GetParam().distance - 0.35f, 1e-5f);
  }
}

// A kid keeps its way to the nearest generator without asking again; held where it stands
// (pressed against something), the stuck rule drops that path and the kid plans its way afresh
// from where it is.
TEST_F(KidTest, kid_held_on_its_way_to_a_generator_is_stuck_and_plans_again) {
  AIKid* ai = Make();
  ASSERT_NE(ai, nullptr);
  auto* nav = ctx.scene().GetSystem<fb::NavMeshSystem>();
  ai->unknownGenerators = {Gen(1), Gen(2)};
  ai->knownGenerators = {Gen(0)};
  ctx.Step(2);
  ASSERT_EQ(ai->task, Task::GoToGenerator);
  ASSERT_TRUE(ai->havePath);
  const glm::vec3 held = OnMesh({-2, 0, 3});
  const uint64_t searches = nav->searchCount();
  int frames = 0;
  while (ctx.log->Count("Stuck") == 0 && frames < 30) {
    Place(Body("kid"), held);
    ctx.Step(1);
    ++frames;
  }
  ASSERT_EQ(ctx.log->Count("Stuck"), 1u) << "held for " << frames << " frames";
  EXPECT_LE(nav->searchCount() - searches, 1u) << "the way is kept until the kid is stuck";
  Place(Body("kid"), held);
  ctx.Step(1);
  ASSERT_TRUE(ai->havePath);
  EXPECT_GT(nav->searchCount() - searches, 0u);
  EXPECT_NEAR(glm::distance(ai->path->corners.front(), held), 0.0f, 0.05f);
  EXPECT_TRUE(ai->targetGenerator == Gen(0));
}

// Standing at its generator a kid repairs: it chooses its own position, queries no path for it
// and does not move, frame after frame.
TEST_F(KidTest, kid_at_its_generator_stands_without_querying) {
  AIKid* ai = Make();
  ASSERT_NE(ai, nullptr);
  auto* nav = ctx.scene().GetSystem<fb::NavMeshSystem>();
  Place(Gen(0), {0.3f, 0, 0});
  ctx.Step(2);
  ASSERT_EQ(ai->task, Task::GoToGenerator);
  const glm::vec3 stand = Pos(Body("kid"));
  const uint64_t searches = nav->searchCount();
  ctx.Step(30);
  EXPECT_EQ(nav->searchCount(), searches);
  EXPECT_FALSE(ai->havePath);
  EXPECT_EQ(ai->targetPoint, Pos(Body("kid")));
  EXPECT_LT(glm::distance(Pos(Body("kid")), stand), 0.01f);
}

// The first exploration has no reference direction: every draw fails and the 11th is used.
// The march then stops at the last probe that answered.
TEST_F(KidTest, first_exploration_uses_the_eleventh_draw_and_marches_to_the_edge) {
  AIKid* ai = Make(AIScene().Ground(14, 14));
  ASSERT_NE(ai, nullptr);
  ai->task = Task::SearchGenerator;
  fb::Random::InitState(21);
  float angle = 0;
  for (int i = 0; i < 11; ++i) angle = glm::radians(fb::Random::Range(0.0f, 360.0f));
  const glm::vec3 r(std::sin(angle), 0, std::cos(angle));
  fb::Random::InitState(21);
  Decide(ai);
  const glm::vec3 b = ai->targetPoint;
  const float along = glm::dot(b, r);
  EXPECT_NEAR(glm::length(b - along * r), 0.0f, 1e-4f) << "the goal lies on the drawn direction";
  EXPECT_NEAR(along, std::round(along), 1e-4f) << "probes are a unit apart";
  EXPECT_GT(along, 4.0f);
  EXPECT_LE(glm::length(b), 7.0f * std::sqrt(2.0f));
  EXPECT_NEAR(glm::distance(ai->prevSearchDir, -r), 0.0f, 1e-6f);
}

// Later explorations leave at 15 to 90 degrees from the reference direction: the first such
// draw of at most eleven is taken, else the eleventh.
TEST_F(KidTest, exploration_leaves_at_an_angle_from_the_reference) {
  AIKid* ai = Make(AIScene().Ground(30, 30));
  ASSERT_NE(ai, nullptr);
  ai->task = Task::SearchGenerator;
  const glm::vec3 reference(0, 0, 1);
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    fb::Random::InitState(seed);
    glm::vec3 r(0.0f);
    for (int i = 0; i < 11; ++i) {
      const float a = glm::radians(fb::Random::Range(0.0f, 360.0f));
      r = glm::vec3(std::sin(a), 0, std::cos(a));
      const float angle = glm::degrees(std::acos(std::clamp(glm::dot(r, reference), -1.0f, 1.0f)));
      if (angle >= 15.0f && angle <= 90.0f) break;
    }
    ai->prevSearchDir = reference;
    fb::Random::InitState(seed);
    Decide(ai);
    const glm::vec3 went = fb::math::Normalized(ai->targetPoint);
    EXPECT_NEAR(glm::distance(went, r), 0.0f, 1e-4f) << "seed " << seed;
    EXPECT_NEAR(glm::distance(ai->prevSearchDir, -r), 0.0f, 1e-6f) << "seed " << seed;
  }
}

// The march goes on across a gap in the mesh until five probes in a row have failed. Two
// fields joined far off the line of the march (so that both are reachable), with a gap between
// them on the line: a gap of four probes is crossed, one of five is not.
struct GapRow {
  const char* name;
  float farFieldStart;  // x where the far field begins
  float reached;        // distance along the march of the goal
};
class KidGapTest : public KidTest, public ::testing::WithParamInterface<GapRow> {};
// Probes a unit apart; mesh edges lie 0.2 inside the fields and query ends snap within 0.5.
// The near field ends at x = 2.5, so probes from 3 on miss until the far field's edge.
INSTANTIATE_TEST_SUITE_P(Rows, KidGapTest,
                         ::testing::Values(GapRow{"four_misses_are_crossed", 6.5f, 12.0f},
                                           GapRow{"five_misses_end_the_march", 7.5f, 2.0f}),
                         fbtest::ParamName());

TEST_P(KidGapTest, five_misses_in_a_row_end_the_march) {
  // The first exploration takes the 11th draw; find a seed that points it along +x.
  uint32_t seed = 0;
  glm::vec3 r(0.0f);
  for (uint32_t s = 1; s < 5000 && !seed; ++s) {
    fb::Random::InitState(s);
    float a = 0;
    for (int i = 0; i < 11; ++i) a = fb::Random::Range(0.0f, 360.0f);
    if (std::abs(a - 90.0f) < 2.0f) {
      seed = s;
      r = glm::vec3(std::sin(glm::radians(a)), 0, std::cos(glm::radians(a)));
    }
  }
  ASSERT_NE(seed, 0u);
  const float start = GetParam().farFieldStart;
  AIScene scene;
  scene
      .Ground(5.5f, 8, {-0.25f, 0, 0})                        // near field: x -3 .. 2.5
      .Ground(12.5f - start, 8, {(12.5f + start) / 2, 0, 0})  // far field: x start .. 12.5
      .Ground(15.5f, 3, {4.75f, 0, 5.5f});                    // the bridge, z 4 .. 7
  AIKid* ai = Make(scene);
  ASSERT_NE(ai, nullptr);
  ai->task = Task::SearchGenerator;
  fb::Random::InitState(seed);
  Decide(ai);
  EXPECT_NEAR(glm::dot(ai->targetPoint, r), GetParam().reached, 1e-3f);
}

// The march is bounded even where the mesh goes on and on.
TEST_F(KidTest, exploration_march_stops_after_a_hundred_probes) {
  AIScene scene;
  scene.navmesh = R"({"cellSize": 0.5, "cellHeight": 0.1, "agentRadius": 0.3})";
  AIKid* ai = Make(scene.Ground(260, 260));
  ASSERT_NE(ai, nullptr);
  ai->task = Task::SearchGenerator;
  Decide(ai);
  EXPECT_NEAR(glm::length(ai->targetPoint), 99.0f, 1e-3f);
}

// Nowhere to go (a patch of mesh smaller than one probe step): the goal stays within a unit,
// the heading is turned to the drawn direction and the reference direction is dropped.
TEST_F(KidTest, exploration_going_nowhere_turns_the_heading_and_drops_the_reference) {
  AIKid* ai = Make(AIScene().Ground(1.6f, 1.6f));
  ASSERT_NE(ai, nullptr);
  ai->task = Task::SearchGenerator;
  ai->prevSearchDir = {0, 0, 1};
  ai->prevDir = {0, 0, 0};
  Decide(ai);
  EXPECT_LE(glm::length(ai->targetPoint), 1.0f + 1e-5f);
  EXPECT_EQ(ai->prevSearchDir, glm::vec3(0.0f));
  EXPECT_NEAR(glm::length(ai->prevDir), 1.0f, 1e-5f);
  EXPECT_EQ(ai->prevDir.y, 0.0f);
}

// A kid in a corner whose reference direction points into the corner: every direction within
// 90 degrees of the reference leads off the mesh at once. Dropping the reference after a
// fruitless march lets a later exploration leave through the open side.
TEST_F(KidTest, exploration_gets_out_of_a_corner_it_faces) {
  AIKid* ai = Make(AIScene().Ground(10, 10));
  ASSERT_NE(ai, nullptr);
  Place(Body("kid"), {4.5f, 0, 4.5f});
  ai->task = Task::SearchGenerator;
  ai->prevSearchDir = fb::math::Normalized(glm::vec3(1, 0, 1));
  fb::Random::InitState(3);
  int tries = 0;
  do {
    Decide(ai);
    ++tries;
  } while (tries < 30 && glm::distance(ai->targetPoint, glm::vec3(4.5f, 0, 4.5f)) <= 1.0f);
  EXPECT_GT(glm::distance(ai->targetPoint, glm::vec3(4.5f, 0, 4.5f)), 1.0f)
      << "still cornered after " << tries;
  EXPECT_GT(tries, 1) << "the first exploration, bound to the reference, goes nowhere";
}

// A kid against a wall whose reference direction runs along it: the directions the reference
// admits lead into the wall on one side and out over the ground on the other. Whatever the
// draws, the kid sets off over the open ground instead of stepping to and fro by the wall.
TEST_F(KidTest, exploration_along_a_wall_takes_a_direction_that_leads_away) {
  int shortGoals = 0;
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    AIKid* ai = Make(AIScene().Ground(10, 10));
    ASSERT_NE(ai, nullptr);
    const glm::vec3 start(4.2f, 0, 0);
    Place(Body("kid"), start);
    ai->task = Task::SearchGenerator;
    ai->prevSearchDir = {0, 0, 1};
    fb::Random::InitState(seed);
    Decide(ai);
    const float reach = glm::distance(ai->targetPoint, start);
    if (reach <= AIKid::kShortMarch) {
      ++shortGoals;
      ADD_FAILURE() << "seed " << seed << ": goal only " << reach << " away, at "
                    << ai->targetPoint.x << ", " << ai->targetPoint.z;
    }
    EXPECT_LT(ai->targetPoint.x, start.x)
        << "seed " << seed << ": away from the wall, not along it";
  }
  EXPECT_EQ(shortGoals, 0);
}

TEST_F(KidTest, flight_runs_three_units_away_from_the_maniac) {
  AIKid* ai = Make();
  ASSERT_NE(ai, nullptr);
  Place(Body("maniac"), {-4, 0, 0});
  ai->task = Task::EscapeFromManiac;
  Decide(ai);
  EXPECT_NEAR(ai->targetPoint.x, 3.0f, 1e-5f);
  EXPECT_LE(std::abs(ai->targetPoint.z), 1.5f);
  EXPECT_EQ(ctx.log->Count("Escape from maniac"), 1u);
  EXPECT_EQ(ctx.log->lines.back().level, fb::LogLevel::Error);
  EXPECT_EQ(ctx.log->lines.back().context, "kid (Character)");
}

// When nothing answers, the 20 queries run out and the last candidate, 0.8 toward the maniac's
// side, is taken untested.
TEST_F(KidTest, flight_with_no_reachable_point_takes_the_last_candidate) {
  AIKid* ai = Make();
  ASSERT_NE(ai, nullptr);
  Place(Body("maniac"), {-4, 0, 0});
  ai->agent->SetEnabled(false);  // every query fails
  ai->task = Task::EscapeFromManiac;
  Decide(ai);
  EXPECT_NEAR(ai->targetPoint.x, -0.8f, 1e-5f);
  EXPECT_LE(std::abs(ai->targetPoint.z), 1.5f);
}

// A kid with its back to the edge of the ground: the flight's first candidates lie off the mesh,
// so its twenty candidates take more than one frame's probes. The decision waits for them (no
// path meanwhile), and the target taken is the first candidate that answered, drawn as one
// frame would have drawn them.
TEST_F(KidTest, flight_whose_candidates_span_frames_still_picks_a_reachable_refuge) {
  AIKid* ai = Make(AIScene().Ground(10, 10));
  ASSERT_NE(ai, nullptr);
  const glm::vec3 start(4.0f, 0, 0);
  Place(Body("kid"), start);
  Place(Body("maniac"), {0, 0, 0});
  ai->task = Task::EscapeFromManiac;
  fb::Random::InitState(5);
  glm::vec3 expected(0.0f);
  for (int k = -1; k < 19; ++k) {
    const float along = k < 0 ? 3.0f : 3.0f * (1.0f - static_cast<float>(k) / 15.0f);
    expected =
        start + glm::vec3(along, 0, 0) + glm::vec3(0, 0, -1) * fb::Random::Range(-1.5f, 1.5f);
    if (ai->agent->IsReachable(expected)) break;
  }
  ASSERT_TRUE(ai->agent->IsReachable(expected)) << "the edge leaves a refuge within reach";
  fb::Random::InitState(5);
  ++fb::Time::frameCount;
  ai->SelectTargetModule();
  ASSERT_TRUE(ai->Deciding()) << "more candidates than one frame's probes";
  ai->PathCalculationModule();
  EXPECT_FALSE(ai->havePath) << "no path while the flight is decided";
  EXPECT_EQ(ctx.log->Count("Escape from maniac"), 0u);
  const int frames = Decide(ai);
  ASSERT_GT(frames, 0);
  EXPECT_NEAR(glm::distance(ai->targetPoint, expected), 0.0f, 1e-5f);
  EXPECT_TRUE(ai->agent->IsReachable(ai->targetPoint));
  EXPECT_EQ(ctx.log->Count("Escape from maniac"), 1u);
}

// One frame's probes, whoever asks: a kid that takes the player's share leaves the rest to the
// next, and the frame as a whole never goes past its budget.
TEST_F(KidTest, a_march_takes_no_more_than_its_share_of_a_frames_probes) {
  AIKid* ai = Make(AIScene().Ground(30, 30));
  ASSERT_NE(ai, nullptr);
  auto* nav = ctx.scene().GetSystem<fb::NavMeshSystem>();
  ai->task = Task::SearchGenerator;
  int frames = 0;
  uint64_t most = 0;
  do {
    ++fb::Time::frameCount;
    const uint64_t before = nav->reachCount();
    ai->SelectTargetModule();
    most = std::max(most, nav->reachCount() - before);
    ++frames;
  } while (ai->Deciding() && frames < 1000);
  EXPECT_FALSE(ai->Deciding());
  EXPECT_GT(frames, 2) << "a march over the field takes several frames";
  EXPECT_EQ(most, static_cast<uint64_t>(fb::ai::NavBudget::kProbesEach));
  EXPECT_GT(glm::length(ai->targetPoint), 4.0f);
  // The shared budget: one player's share gone, then the rest, then nothing till a new frame.
  fb::ai::NavAllowance a, b, c;
  ++fb::Time::frameCount;
  int taken = 0;
  for (fb::ai::NavAllowance* who : {&a, &b, &c})
    while (fb::ai::TakeProbe(*who)) ++taken;
  EXPECT_EQ(taken, fb::ai::NavBudget::kProbes);
  ++fb::Time::frameCount;
  EXPECT_TRUE(fb::ai::TakeProbe(c));
}

// Caught while a march was being worked through, released elsewhere: the decision begun where
// the kid was caught is dropped and made afresh from the release point.
TEST_F(KidTest, kid_caught_while_deciding_decides_afresh_where_it_is_released) {
  AIKid* ai = Make(AIScene().Ground(30, 30));
  ASSERT_NE(ai, nullptr);
  ai->task = Task::SearchGenerator;
  ++fb::Time::frameCount;
  ai->SelectTargetModule();
  ASSERT_TRUE(ai->Deciding());
  Body("kid")->SetIsDead(true);
  ctx.Step(2);
  const glm::vec3 release = OnMesh({8, 0, -8});
  Place(Body("kid"), release);
  Body("kid")->SetIsDead(false);
  for (int f = 0; f < 60 && !ai->havePath; ++f) ctx.Step(1);
  ASSERT_TRUE(ai->havePath) << "the released kid plans and sets off";
  EXPECT_NEAR(glm::distance(ai->path->corners.front(), release), 0.0f, 0.01f);
  // The goal lies on a line from the release point, a whole number of probes away.
  const glm::vec3 along = ai->targetPoint - release;
  const float n = glm::length(glm::vec3(along.x, 0, along.z));
  EXPECT_NEAR(n, std::round(n), 0.02f);
}

struct ExitRow {
  const char* name;
  std::vector<std::pair<glm::vec3, glm::vec3>> exits;  // exit, its escape point
  glm::vec3 expected;
};
class KidExitTest : public KidTest, public ::testing::WithParamInterface<ExitRow> {};

// A wall block at (0, 0, -10) makes points inside it unreachable.
INSTANTIATE_TEST_SUITE_P(
    Rows, KidExitTest,
    ::testing::Values(
        ExitRow{"escape_point_reachable", {{{8, 0, 0}, {9, 0, 0}}}, {9, 0, 0}},
        ExitRow{"escape_point_unreachable", {{{0, 0, -8}, {0, 0, -10}}}, {0, 0, -8}},
        ExitRow{"nearest_wins", {{{8, 0, 0}, {9, 0, 0}}, {{-5, 0, 0}, {-6, 0, 0}}}, {-6, 0, 0}},
        ExitRow{"tie_goes_to_the_earlier",
                {{{5, 0, 0}, {6, 0, 0}}, {{-5, 0, 0}, {-6, 0, 0}}},
                {6, 0, 0}},
        ExitRow{"already_there", {{{0.2f, 0, 0}, {0.29f, 0, 0}}}, {0, 0, 0}},
        ExitRow{"at_arrival_distance", {{{0.3f, 0, 0}, {0.3f, 0, 0}}}, {0.3f, 0, 0}},
        ExitRow{"no_exits", {}, {0, 0, 0}}),
    fbtest::ParamName());

TEST_P(KidExitTest, heads_for_the_nearest_exit) {
  AIScene scene;
  scene.Ground(40, 40).Wall({0, 0, -10}, {3, 2, 3});
  for (const auto& [exit, point] : GetParam().exits) scene.Exit(exit, point);
  AIKid* ai = Make(scene);
  ASSERT_NE(ai, nullptr);
  ai->task = Task::GoToExit;
  Decide(ai);
  EXPECT_NEAR(glm::distance(ai->targetPoint, GetParam().expected), 0.0f, 1e-5f);
  EXPECT_EQ(Pos(ai->target.get()), ai->targetPoint);
}

// ---- discovery: under 1.5 x maniacDetectDistance = 9 ----

struct DiscoverRow {
  const char* name;
  float distance;
  bool discovered;
};
class KidDiscoverTest : public KidTest, public ::testing::WithParamInterface<DiscoverRow> {};
INSTANTIATE_TEST_SUITE_P(Rows, KidDiscoverTest,
                         ::testing::Values(DiscoverRow{"inside", 8.99f, true},
                                           DiscoverRow{"at_range", 9.0f, false}),
                         fbtest::ParamName());

TEST_P(KidDiscoverTest, learns_a_generator_by_coming_near) {
  AIKid* ai = Make();
  ASSERT_NE(ai, nullptr);
  Place(Gen(1), {0, 0, -GetParam().distance});
  ai->CheckTaskModule();
  EXPECT_EQ(ai->knownGenerators.size(), GetParam().discovered ? 1u : 0u);
  EXPECT_EQ(ai->unknownGenerators.size(), GetParam().discovered ? 2u : 3u);
}

TEST_F(KidTest, repaired_generators_are_forgotten_and_destroyed_ones_dropped) {
  AIKid* ai = Make();
  ASSERT_NE(ai, nullptr);
  ai->knownGenerators = {Gen(0)};
  ai->unknownGenerators = {Gen(1), Gen(2)};
  Gen(0)->SetHealth(Gen(0)->healthMax);
  fb::Destroy(Gen(1)->gameObject());
  ctx.Step(1);  // the destruction takes effect at the end of the frame
  ai->CheckTaskModule();
  EXPECT_TRUE(ai->knownGenerators.empty());
  ASSERT_EQ(ai->unknownGenerators.size(), 1u);
  EXPECT_TRUE(ai->unknownGenerators[0] == Gen(2));
}

// Caught: nothing runs, not even the avoidance countdown.
TEST_F(KidTest, caught_kid_pauses_everything) {
  AIKid* ai = Make();
  ASSERT_NE(ai, nullptr);
  ai->compromitedGenerators = {Gen(0)};
  ai->timers = {0.05f};
  Body("kid")->SetIsDead(true);
  ctx.Step(3);
  EXPECT_EQ(ai->task, Task::None);
  EXPECT_EQ(ai->timers, std::vector<float>{0.05f});
  Body("kid")->SetIsDead(false);
  ctx.Step(1);
  EXPECT_TRUE(ai->timers.empty());
  EXPECT_EQ(ai->task, Task::SearchGenerator);
}

// Released somewhere else (a cage's release point): the path held from before the catch starts
// where the kid was caught, so the kid plans its way afresh from where it now stands, toward the
// same target, instead of steering for the old corners through whatever lies between.
TEST_F(KidTest, released_kid_plans_its_way_from_where_it_stands) {
  AIScene scene;
  scene.Ground(40, 40).Exit({0, 0, 15}, {0, 0, 16});
  AIKid* ai = Make(scene);
  ASSERT_NE(ai, nullptr);
  ai->canExit = true;
  ctx.Step(1);
  ASSERT_TRUE(ai->havePath);
  ASSERT_EQ(ai->task, Task::GoToExit);
  EXPECT_NEAR(glm::distance(ai->path->corners.front(), OnMesh({0, 0, 0})), 0.0f, 0.01f);
  Body("kid")->SetIsDead(true);
  ctx.Step(2);
  const glm::vec3 release = OnMesh({10, 0, -10});
  Place(Body("kid"), release);
  Body("kid")->SetIsDead(false);
  ctx.Step(1);
  ASSERT_TRUE(ai->havePath);
  EXPECT_EQ(ai->task, Task::GoToExit);
  EXPECT_NEAR(glm::distance(ai->path->corners.front(), release), 0.0f, 0.01f);
  EXPECT_NEAR(glm::distance(ai->path->corners.back(), OnMesh({0, 0, 16})), 0.0f, 0.01f);
  // Its stuck check measures from the release point, not across the jump.
  EXPECT_EQ(ai->prevPos, release);
}

}  // namespace
}  // namespace aitest

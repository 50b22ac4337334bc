// The path pipeline both AIs share: path query, corner rules, the sideways corner shift,
// wander sign, smoothing, the stuck rule, the random walk and the maniac's path measure.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/math/Math.h"
#include "engine/random/Random.h"
#include "tests/game/ai/AITestSupport.h"
#include "tests/support/ParamName.h"

namespace aitest {
namespace {

using fb::AIKid;
using fb::AIManiac;

// ---- both AIs, one scene: a 12 x 12 field, the AI's character at the origin ----

template <class AI>
struct Pick;
template <>
struct Pick<AIKid> {
  static AIScene Scene() {
    return AIScene().Ground(12, 12).Kid("kid", {0, 0, 0}).Maniac({5, 0, 5}, false);
  }
  static AIKid* Get(AITest& t) { return t.ctx.Get<AIKid>("kid"); }
  static const char* Id() { return "kid"; }
};
template <>
struct Pick<AIManiac> {
  static AIScene Scene() { return AIScene().Ground(12, 12).Maniac({0, 0, 0}); }
  static AIManiac* Get(AITest& t) {
    AIManiac* ai = t.ctx.Get<AIManiac>("maniac");
    ai->StartGame();  // makes the marker; no frame is stepped, so the pipeline does not run
    return ai;
  }
  static const char* Id() { return "maniac"; }
};

template <class AI>
class PipelineTest : public AITest {
 protected:
  AI* Make() {
    if (!Load(Pick<AI>::Scene())) return nullptr;
    return Pick<AI>::Get(*this);
  }
  fb::Character* Self() { return Body(Pick<AI>::Id()); }
};
using BothAIs = ::testing::Types<AIKid, AIManiac>;
TYPED_TEST_SUITE(PipelineTest, BothAIs);

TYPED_TEST(PipelineTest, new_path_starts_at_marker_and_reports_query) {
  auto* ai = this->Make();
  ASSERT_NE(ai, nullptr);
  ai->target->transform().SetPosition({3, 0, 0});
  ai->log = true;
  ai->PathCalculationModule();
  EXPECT_TRUE(ai->havePath);
  EXPECT_EQ(ai->targetPoint, glm::vec3(3, 0, 0));
  EXPECT_EQ(ai->pathInd, 1) << "the first corner is the character's own position";
  EXPECT_FLOAT_EQ(ai->motionSpeed, this->Self()->moveSpeed);
  const std::string text =
      "Calculate path to (3.00, 0.00, 0.00) True " + std::to_string(ai->path->corners.size());
  if constexpr (std::is_same_v<TypeParam, AIKid>)
    EXPECT_EQ(ai->info2, text);
  else
    EXPECT_TRUE(this->ctx.log->Contains(text));
  // A held path is not queried again.
  ai->target->transform().SetPosition({-3, 0, 0});
  ai->PathCalculationModule();
  EXPECT_GT(ai->path->corners.back().x, 0.0f);
}

TYPED_TEST(PipelineTest, failed_query_stops_the_character) {
  auto* ai = this->Make();
  ASSERT_NE(ai, nullptr);
  ai->target->transform().SetPosition({40, 0, 0});  // off the mesh
  ai->PathCalculationModule();
  EXPECT_FALSE(ai->havePath);
  this->Self()->isMoving = true;
  ai->MotionModule();
  EXPECT_FALSE(this->Self()->isMoving);
}

// Reaching the second-to-last corner makes the last one current without moving it; reaching
// the last ends the path in the next motion step, which stops the character.
TYPED_TEST(PipelineTest, last_corner_is_never_shifted_and_ends_the_path) {
  auto* ai = this->Make();
  ASSERT_NE(ai, nullptr);
  fb::Time::deltaTime = 0.1f;
  ai->path->corners = {{0, 0, 0}, {2, 0, 0}, {2, 0, 2}};
  ai->pathInd = 1;
  ai->havePath = true;
  this->Place(this->Self(), {2, 0, 0});
  ai->MotionModule();
  EXPECT_EQ(ai->pathInd, 2);
  EXPECT_EQ(ai->path->corners[2], glm::vec3(2, 0, 2));
  EXPECT_TRUE(this->Self()->isMoving);
  this->Place(this->Self(), {2, 0, 2});
  ai->MotionModule();
  EXPECT_EQ(ai->pathInd, 3);
  EXPECT_TRUE(ai->havePath);
  ai->MotionModule();
  EXPECT_FALSE(ai->havePath);
  EXPECT_FALSE(this->Self()->isMoving);
  ASSERT_EQ(ai->exploredPoints.size(), 2u);
  EXPECT_EQ(ai->exploredPoints[1], glm::vec3(2, 0, 2));
}

// A character that does not move on a fresh path: its smoothed speed drops below half in the
// fourth checked frame, and the path goes once more than 0.5 s of such frames have added up.
// With 0.125 s frames: 0.125, 0.25, 0.375, 0.5 (not more), 0.625 -> dropped in frame 8.
TYPED_TEST(PipelineTest, standing_still_is_stuck_in_the_eighth_frame_of_an_eighth_second) {
  auto* ai = this->Make();
  ASSERT_NE(ai, nullptr);
  fb::Time::deltaTime = 0.125f;
  ai->target->transform().SetPosition({4, 0, 0});
  int droppedAt = 0;
  for (int frame = 1; frame <= 10 && !droppedAt; ++frame) {
    ai->PathCalculationModule();
    ASSERT_TRUE(ai->havePath || frame > 1);
    ai->AntiStuckModule();
    if (!ai->havePath) droppedAt = frame;
  }
  EXPECT_EQ(droppedAt, 8);
  EXPECT_FLOAT_EQ(ai->stuckTimer, 0.625f) << "the timer is not reset with the path";
  // Kid and maniac alike: one error line "Stuck" naming the character, and one on the count.
  EXPECT_EQ(ai->stuckCount, 1);
  int lines = 0;
  for (const fb::LogLine& l : this->ctx.log->lines) {
    if (l.text != "Stuck") continue;
    ++lines;
    EXPECT_EQ(l.level, fb::LogLevel::Error);
    EXPECT_EQ(l.context, fb::ToText(static_cast<const fb::Object*>(this->Self())))
        << "the line names who is stuck";
  }
  EXPECT_EQ(lines, 1);
}

TYPED_TEST(PipelineTest, moving_at_speed_is_never_stuck) {
  auto* ai = this->Make();
  ASSERT_NE(ai, nullptr);
  fb::Time::deltaTime = 0.125f;
  ai->target->transform().SetPosition({4, 0, 0});
  ai->PathCalculationModule();
  const float step = this->Self()->moveSpeed * 0.125f;
  for (int frame = 1; frame <= 20; ++frame) {
    this->Place(this->Self(), {0, 0, -4 + step * static_cast<float>(frame)});
    ai->AntiStuckModule();
  }
  EXPECT_TRUE(ai->havePath);
  EXPECT_EQ(ai->stuckTimer, 0.0f);
}

// Frame time 0: no stuck check, the heading is handed over unchanged.
TYPED_TEST(PipelineTest, zero_frame_time_changes_neither_heading_nor_stuck_state) {
  auto* ai = this->Make();
  ASSERT_NE(ai, nullptr);
  fb::Time::deltaTime = 0.0f;
  ai->path->corners = {{0, 0, 0}, {0, 0, 3}, {3, 0, 3}};
  ai->pathInd = 1;
  ai->havePath = true;
  ai->prevDir = glm::vec3(1, 0, 0);
  ai->motionSpeed = 0.1f;
  ai->MotionModule();
  EXPECT_EQ(ai->prevDir, glm::vec3(1, 0, 0));
  ai->AntiStuckModule();
  EXPECT_EQ(ai->motionSpeed, 0.1f);
  EXPECT_EQ(ai->stuckTimer, 0.0f);
}

// Positive wander turns clockwise seen from above (+z toward +x). Standing on the corner makes
// the wander range zero, so the angle only relaxes: 10 - 10 x (1 - e^-0.1).
TYPED_TEST(PipelineTest, positive_wander_turns_toward_plus_x) {
  auto* ai = this->Make();
  ASSERT_NE(ai, nullptr);
  fb::Time::deltaTime = 0.2f;  // smoothing factor 1: the heading is the wanted direction
  this->Self()->transform().SetRotation(fb::math::LookRotation({0, 0, 1}));
  ai->path->corners = {{0, 0, 0}, {0, 0, 5}};
  ai->pathInd = 0;
  ai->havePath = true;
  ai->prevDir = glm::vec3(0, 0, 1);
  ai->rotationError = 10.0f;
  ai->MotionModule();
  const float expected = 10.0f - 10.0f * (1.0f - std::exp(-0.1f));
  EXPECT_NEAR(ai->rotationError, expected, 1e-4f);
  EXPECT_NEAR(ai->prevDir.x, std::sin(glm::radians(expected)), 1e-4f);
  EXPECT_NEAR(ai->prevDir.z, std::cos(glm::radians(expected)), 1e-4f);
}

// A far corner widens the wander, but never past a right angle: the random walk only ever moves
// a fraction of the way toward a draw inside the bound, so from zero it stays inside. Unbounded,
// 50 units away would let it roam over +-750 degrees and well past 90 within these frames.
TYPED_TEST(PipelineTest, wander_toward_a_far_corner_stays_within_a_right_angle) {
  auto* ai = this->Make();
  ASSERT_NE(ai, nullptr);
  fb::Time::deltaTime = 1.0f / 60.0f;
  ai->path->corners = {{0, 0, 0}, {50, 0, 0}};
  ai->pathInd = 1;
  ai->havePath = true;
  ai->rotationError = 0.0f;
  float widest = 0.0f;
  for (int frame = 0; frame < 600; ++frame) {
    ai->MotionModule();  // the character has no body: it stays 50 units from the corner
    widest = std::max(widest, std::abs(ai->rotationError));
  }
  EXPECT_LE(widest, 90.0f);
  EXPECT_GT(widest, 30.0f) << "the wander still grows with the distance";
}

// ---- corner reached: m < 0.2, or m <= moveSpeed x frame time ----

struct ReachRow {
  const char* name;
  float distance;
  float dt;
  bool reached;
};
class CornerReachTest : public AITest, public ::testing::WithParamInterface<ReachRow> {};

// moveSpeed 2 (the kid's); 2 x 0.125 = 0.25 exactly.
INSTANTIATE_TEST_SUITE_P(
    Rows, CornerReachTest,
    ::testing::Values(ReachRow{"just_inside_reach", 0.19999f, 0.01f, true},
                      ReachRow{"exactly_reach_is_not_reached", 0.2f, 0.01f, false},
                      ReachRow{"covered_this_frame", 0.25f, 0.125f, true},
                      ReachRow{"just_beyond_this_frame", 0.2500001f, 0.125f, false},
                      ReachRow{"zero_frame_time_uses_reach_only", 0.19f, 0.0f, true},
                      ReachRow{"zero_frame_time_at_reach", 0.2f, 0.0f, false}),
    fbtest::ParamName());

TEST_P(CornerReachTest, decides_whether_the_corner_advances) {
  const ReachRow& row = GetParam();
  ASSERT_TRUE(Load(AIScene().Ground(12, 12).Kid("kid", {0, 0, 0}).Maniac({5, 0, 5}, false)));
  AIKid* ai = Kid();
  fb::Time::deltaTime = row.dt;
  ai->path->corners = {{row.distance, 0, 0}, {3, 0, 0}, {3, 0, 3}};
  ai->pathInd = 0;
  ai->havePath = true;
  ai->MotionModule();
  EXPECT_EQ(ai->pathInd, row.reached ? 1 : 0);
  EXPECT_EQ(ai->info3.substr(0, 11), row.reached ? "False True " : "False False");
}

// ---- first corner within 0.2 of the character: start at index 1 ----

struct FirstCornerRow {
  const char* name;
  float height;  // the character stands this far above the mesh; the path starts below it
  int pathInd;
};
class FirstCornerTest : public AITest, public ::testing::WithParamInterface<FirstCornerRow> {};

INSTANTIATE_TEST_SUITE_P(Rows, FirstCornerTest,
                         ::testing::Values(FirstCornerRow{"on_the_mesh", 0.0f, 1},
                                           FirstCornerRow{"just_within", 0.19f, 1},
                                           FirstCornerRow{"just_beyond", 0.21f, 0}),
                         fbtest::ParamName());

TEST_P(FirstCornerTest, skips_a_first_corner_at_the_feet) {
  ASSERT_TRUE(Load(AIScene().Ground(12, 12).Kid("kid", {0, 0, 0}).Maniac({5, 0, 5}, false)));
  AIKid* ai = Kid();
  const glm::vec3 ground = OnMesh({0, 0, 0});
  Place(Body("kid"), ground + glm::vec3(0, GetParam().height, 0));
  ai->target->transform().SetPosition({3, 0, 0});
  ai->PathCalculationModule();
  ASSERT_TRUE(ai->havePath);
  EXPECT_EQ(ai->pathInd, GetParam().pathInd);
}

// ---- the sideways shift of the next corner: kept only when reachable in a straight line ----
//
// A room (x < 2) with a door far up at z = 4. Reaching corner A = (1.5, 0, 0) makes B current;
// with the corner after it straight up (+z) the shift points toward -x. From inside the room
// a B inside stays reachable in a straight line once shifted; a B just outside the wall needs
// the way round through the door (3 or more corners) and stays where it was. A B at the west
// edge of the ground shifts off the mesh: the query still succeeds in a straight line (to where
// the point snaps onto the mesh), but the point itself is not walkable, so it is not taken.

struct ShiftRow {
  const char* name;
  bool maniac;
  glm::vec3 b;
  bool shifted;
};
class CornerShiftTest : public AITest, public ::testing::WithParamInterface<ShiftRow> {};

INSTANTIATE_TEST_SUITE_P(
    Rows, CornerShiftTest,
    ::testing::Values(ShiftRow{"kid_inside", false, {1.0f, 0, 0}, true},
                      ShiftRow{"kid_outside", false, {2.7f, 0, 0}, false},
                      ShiftRow{"maniac_inside", true, {1.0f, 0, 0}, true},
                      ShiftRow{"maniac_outside", true, {2.7f, 0, 0}, false},
                      ShiftRow{"kid_off_the_edge", false, {-2.88f, 0, 0}, false},
                      ShiftRow{"maniac_off_the_edge", true, {-2.88f, 0, 0}, false}),
    fbtest::ParamName());

TEST_P(CornerShiftTest, accepts_a_shift_reachable_in_a_straight_line) {
  const ShiftRow& row = GetParam();
  AIScene scene;
  scene.navmesh =
      R"({"cellSize": 0.05, "cellHeight": 0.05, "agentRadius": 0.05, "agentHeight": 1.6})";
  scene.Ground(8, 10, {1, 0, 1})
      .Wall({2, 0, -1.0f}, {0.1f, 2, 8})      // z from -5 to 3
      .Wall({2, 0, 5.25f}, {0.1f, 2, 1.5f});  // z from 4.5 to 6; the door is z 3 .. 4.5
  if (row.maniac)
    scene.Maniac({1.5f, 0, 0});
  else
    scene.Kid("kid", {1.5f, 0, 0}).Maniac({-2, 0, 5}, false);
  ASSERT_TRUE(Load(scene));
  const float rmax = row.maniac ? 0.3f : 0.5f;
  auto run = [&](auto* ai) {
    fb::Time::deltaTime = 0.1f;
    ai->path->corners = {{1.5f, 0, 0}, row.b, {1.5f, 0, 4}};
    ai->pathInd = 0;
    ai->havePath = true;
    ai->MotionModule();
    ASSERT_EQ(ai->pathInd, 1);
    const glm::vec3 moved = ai->path->corners[1] - row.b;
    if (row.shifted) {
      // E = (0, 0, 4) gives the side (-1, 0, 0).
      EXPECT_NEAR(moved.z, 0.0f, 1e-5f);
      EXPECT_LE(moved.x, -0.1f + 1e-5f);
      EXPECT_GE(moved.x, -rmax - 1e-5f);
      EXPECT_LE(ai->pathTester->corners.size(), 2u);
    } else {
      EXPECT_EQ(moved, glm::vec3(0.0f));
    }
  };
  if (row.maniac) {
    AIManiac* ai = ManiacAI();
    ai->StartGame();
    run(ai);
  } else {
    run(Kid());
  }
}

// ---- BrownianMotion ----

struct BrownRow {
  const char* name;
  float from, min, max, speed;
};
class BrownianTest : public ::testing::TestWithParam<BrownRow> {};

INSTANTIATE_TEST_SUITE_P(Rows, BrownianTest,
                         ::testing::Values(BrownRow{"speed_zero", 3, -1, 1, 0},
                                           BrownRow{"speed_negative", 3, -1, 1, -2},
                                           BrownRow{"inside_range", 0.5f, -4, 4, 0.2f},
                                           BrownRow{"outside_range", 10, -1, 1, 0.2f},
                                           BrownRow{"fast", 0, -1, 1, 50}),
                         fbtest::ParamName());

TEST_P(BrownianTest, moves_a_fraction_toward_a_uniform_draw) {
  const BrownRow& r = GetParam();
  fb::AIKid kid;
  fb::AIManiac maniac;
  fb::Random::InitState(7);
  const float a = kid.BrownianMotion(r.from, r.min, r.max, r.speed);
  const uint32_t nextAfterKid = fb::Random::NextU32();
  fb::Random::InitState(7);
  const float b = maniac.BrownianMotion(r.from, r.min, r.max, r.speed);
  EXPECT_EQ(a, b) << "both classes walk alike";
  fb::Random::InitState(7);
  if (r.speed <= 0) {
    EXPECT_EQ(a, r.from);
    EXPECT_EQ(nextAfterKid, fb::Random::NextU32()) << "nothing is drawn";
    return;
  }
  const float u = fb::Random::Range(r.min - r.from, r.max - r.from);
  EXPECT_FLOAT_EQ(a, r.from + (1.0f - std::exp(-r.speed / 2.0f)) * u);
  const float lo = std::min(r.from, r.min), hi = std::max(r.from, r.max);
  EXPECT_GE(a, lo);
  EXPECT_LE(a, hi);
}

// ---- PathLength (maniac) ----

struct LengthRow {
  const char* name;
  glm::vec3 point;
  float expected;  // < 0: the largest float
};
class PathLengthTest : public AITest, public ::testing::WithParamInterface<LengthRow> {};

// The sum starts from the point itself: a straight path of length L measures 2L.
INSTANTIATE_TEST_SUITE_P(Rows, PathLengthTest,
                         ::testing::Values(LengthRow{"straight", {4, 0, 0}, 8.0f},
                                           LengthRow{"off_the_mesh", {30, 0, 0}, -1},
                                           LengthRow{"inside_a_wall", {-3, 0, 3}, -1},
                                           LengthRow{"other_island", {0, 0, 20}, -1}),
                         fbtest::ParamName());

TEST_P(PathLengthTest, measures_the_path_or_gives_the_largest_float) {
  ASSERT_TRUE(Load(AIScene()
                       .Ground(12, 12)
                       .Ground(6, 6, {0, 0, 20})
                       .Wall({-3, 0, 3}, {2, 2, 2})
                       .Maniac({0, 0, 0})));
  AIManiac* ai = ManiacAI();
  ai->StartGame();
  const float len = ai->PathLength(GetParam().point);
  if (GetParam().expected < 0)
    EXPECT_EQ(len, std::numeric_limits<float>::max());
  else
    EXPECT_NEAR(len, GetParam().expected, 0.05f);
  EXPECT_TRUE(ai->path->corners.empty()) << "probes never touch the followed path";
}

// ---- the maniac's feelers: a blocked side turns it away from that side ----

struct FeelerRow {
  const char* name;
  std::vector<glm::vec3> boxes;
  float rotationError;
  bool body = false;  // the maniac carries its own capsule, which the feelers start inside
};
class FeelerTest : public AITest, public ::testing::WithParamInterface<FeelerRow> {};

// Feelers start at (0, 1, 0) along (+-0.196, 0, 0.981), 2 long; at z = 1.5 they are at x = +-0.3.
INSTANTIATE_TEST_SUITE_P(
    Rows, FeelerTest,
    ::testing::Values(FeelerRow{"none", {}, 0.0f},
                      FeelerRow{"front_right", {{0.3f, 0.75f, 1.5f}}, -0.2f},
                      FeelerRow{"front_left", {{-0.3f, 0.75f, 1.5f}}, 0.2f},
                      FeelerRow{"both", {{0.3f, 0.75f, 1.5f}, {-0.3f, 0.75f, 1.5f}}, 0.0f},
                      FeelerRow{"beyond_reach", {{0.45f, 0.75f, 2.3f}}, 0.0f},
                      FeelerRow{"own_body_is_not_an_obstacle", {}, 0.0f, true},
                      FeelerRow{"own_body_and_front_left", {{-0.3f, 0.75f, 1.5f}}, 0.2f, true}),
    fbtest::ParamName());

TEST_P(FeelerTest, nudges_the_wander_angle) {
  AIScene scene;
  scene.Ground(12, 12).Maniac({0, 0, 0}, true, GetParam().body);
  for (const glm::vec3& b : GetParam().boxes) scene.Wall(b, {0.15f, 0.5f, 0.15f});
  ASSERT_TRUE(Load(scene));
  AIManiac* ai = ManiacAI();
  ai->StartGame();
  Body("maniac")->transform().SetRotation(fb::math::LookRotation({0, 0, 1}));
  fb::Time::deltaTime = 0.1f;
  // Standing on the corner: the wander range is zero, so only the feelers change the angle.
  ai->path->corners = {Pos(Body("maniac")), {0, 0, 5}};
  ai->pathInd = 0;
  ai->havePath = true;
  ai->MotionModule();
  EXPECT_NEAR(ai->rotationError, GetParam().rotationError, 1e-6f);
}

// ---- the overlay data ----

TEST_F(AITest, debug_draw_shows_the_current_corner_only_while_following) {
  ASSERT_TRUE(Load(AIScene().Ground(12, 12).Kid("kid", {0, 0, 0}).Maniac({5, 0, 5}, false)));
  AIKid* ai = Kid();
  ai->prevDir = {1, 0, 0};
  EXPECT_FALSE(ai->DebugDraw().followingPath);
  ai->path->corners = {{0, 0, 0}, {2, 0, 1}};
  ai->pathInd = 1;
  ai->havePath = true;
  const fb::AIDebugDraw d = ai->DebugDraw();
  EXPECT_TRUE(d.followingPath);
  EXPECT_EQ(d.corner, glm::vec3(2, 0, 1));
  EXPECT_EQ(d.position, Pos(Body("kid")));
  EXPECT_EQ(d.heading, glm::vec3(1, 0, 0));
}

}  // namespace
}  // namespace aitest

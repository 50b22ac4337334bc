/*
 * Checks how trees under one object are given random swing values and posed from the clock. Each
 * test loads the same small forest with a fixed seed, steps frames, and compares the trees with
 * values replayed from that seed or with angles computed from amplitude times the sine of clock
 * times speed. Poses change only in drawn frames, so tests of the swing must call SetDrawn(true)
 * first. Random and Time are static state shared with the component, so seeding and reading them
 * must happen in the order shown. The last part checks the limits and texts registered for the
 * editor.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/random/Random.h"
#include "engine/serial/Registry.h"
#include "engine/time/Time.h"
#include "game/scenery/TreeSwinger.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fb::TreeSwinger;
using fbtest::SceneTestContext;

// Three trees (the first with a branch of its own) under one swinger; one tree starts turned
// in the scene, which the wind direction must replace.
std::string Forest(bool yAxis, float spread) {
  // One spread serves all five values, so the replaying tests can use a single range. For a spread
  // of 0 the two angle spreads become 0.001, the lowest value their sliders allow.
  const std::string s = std::to_string(spread);
  return R"({"objects": [
    {"id": "forest", "name": "Forest", "components": [
      {"type": "TreeSwinger", "swingSpeedX": 1.5, "swingSpeedRandomnessX": )" +
         s + R"(,
       "swingSpeedY": 0.7, "swingSpeedRandomnessY": )" +
         s + R"(,
       "swingMaxAngleX": 8, "swingMaxAngleRandomnessX": )" +
         (spread > 0 ? s : "0.001") + R"(,
       "swingMaxAngleY": 30, "swingMaxAngleRandomnessY": )" +
         (spread > 0 ? s : "0.001") + R"(,
       "direction": 40, "directionRandomness": )" +
         s + R"(,
       "enableYAxisSwinging": )" +
         (yAxis ? "true" : "false") + R"(}],
     "children": [
       {"name": "Tree0", "children": [{"name": "Branch", "rotation": [0, 10, 0]}]},
       {"name": "Tree1", "rotation": [0, 75, 0]},
       {"name": "Tree2", "position": [3, 0, 1]}
     ]}
  ]})";
}

float AngleBetween(const glm::quat& a, const glm::quat& b) {
  const float d = std::fabs(glm::dot(glm::normalize(a), glm::normalize(b)));
  return glm::degrees(2.0f * std::acos(std::fmin(d, 1.0f)));
}

TEST(TreeSwinger, collects_direct_children_only_and_draws_in_fixed_order) {
  SceneTestContext ctx(1.0f / 60.0f, 77);
  ASSERT_TRUE(ctx.LoadText(Forest(false, 0.5f)));
  ctx.Step(1);
  const auto& trees = ctx.Get<TreeSwinger>("Forest")->Trees();
  // Branch is a child of Tree0, not of Forest; collecting it too would give four entries.
  ASSERT_EQ(trees.size(), 3u);
  EXPECT_TRUE(trees[0].tree == ctx.Find("Tree0"));
  EXPECT_TRUE(trees[2].tree == ctx.Find("Tree2"));

  // Same seed, same draws, in the order speed x, speed y, angle x, angle y, direction.
  fb::Random::InitState(77);
  // Five draws belong to each tree before the next tree starts. Every line below consumes one
  // draw, so adding, removing or reordering one shifts all that follow.
  for (const auto& t : trees) {
    EXPECT_FLOAT_EQ(t.speedX, 1.5f + fb::Random::Range(-0.5f, 0.5f));
    EXPECT_FLOAT_EQ(t.speedY, 0.7f + fb::Random::Range(-0.5f, 0.5f));
    EXPECT_FLOAT_EQ(t.maxAngleX, 8.0f + fb::Random::Range(-0.5f, 0.5f));
    EXPECT_FLOAT_EQ(t.maxAngleY, 30.0f + fb::Random::Range(-0.5f, 0.5f));
    EXPECT_FLOAT_EQ(t.direction, 40.0f + fb::Random::Range(-0.5f, 0.5f));
  }
}

TEST(TreeSwinger, at_clock_zero_every_tree_is_upright_and_turned_by_its_wind) {
  SceneTestContext ctx(1.0f / 60.0f, 5);
  ctx.SetDrawn(true);
  ASSERT_TRUE(ctx.LoadText(Forest(false, 0.9f)));
  ctx.Step(1);  // the first frame's clock reads 0
  for (const auto& t : ctx.Get<TreeSwinger>("Forest")->Trees()) {
    // The sine of 0 is 0, which leaves only the turn by the wind. Tree1's 75 degrees from the
    // scene must be gone, because the pose is set outright and not added to.
    const glm::quat expected = fb::math::Euler(0.0f, t.direction, 0.0f);
    EXPECT_LT(AngleBetween(t.tree->transform().rotation(), expected), 1e-3f) << t.tree->name();
  }
}

TEST(TreeSwinger, with_zero_spreads_all_trees_swing_in_step) {
  SceneTestContext ctx(1.0f / 50.0f, 3);
  ctx.SetDrawn(true);
  ASSERT_TRUE(ctx.LoadText(Forest(false, 0.0f)));
  ctx.Simulate(1.0f);
  // Read right after the last frame, before anything else can move the static clock.
  const float t = fb::Time::time;  // the clock of the last frame's Update
  const auto& trees = ctx.Get<TreeSwinger>("Forest")->Trees();
  // Taken from a tree, not written as 8, since the angle spread of 0.001 lets it lie between 7.999
  // and 8.001. Two trees can thus differ by up to 0.002, the tolerance used below.
  const float amplitude = trees[0].maxAngleX;
  const glm::quat expected = fb::math::Euler(amplitude * std::sin(t * 1.5f), 40.0f, 0.0f);
  // Near a zero crossing of the sine, upright trees would match too and the comparison would prove
  // nothing.
  ASSERT_GT(std::fabs(std::sin(t * 1.5f)), 0.1f);  // the trees are visibly leaning
  for (const auto& tree : trees) {
    EXPECT_NEAR(tree.maxAngleX, amplitude, 0.002f);
    // Angle spreads cannot be 0 in the editor; 0.001 degrees is all that may differ.
    EXPECT_LT(AngleBetween(tree.tree->transform().rotation(), expected), 0.01f)
        << tree.tree->name();
  }
}

TEST(TreeSwinger, vertical_swing_replaces_the_wind_direction) {
  SceneTestContext ctx(1.0f / 50.0f, 9);
  ctx.SetDrawn(true);
  ASSERT_TRUE(ctx.LoadText(Forest(true, 0.2f)));
  ctx.Simulate(0.8f);
  const float t = fb::Time::time;
  for (const auto& tree : ctx.Get<TreeSwinger>("Forest")->Trees()) {
    // The second angle comes from each tree's own Y swing, and its drawn direction does not appear
    // at all. Speeds and amplitudes differ between trees here, so each needs its own expected
    // pose.
    const glm::quat expected = fb::math::Euler(tree.maxAngleX * std::sin(t * tree.speedX),
                                               tree.maxAngleY * std::sin(t * tree.speedY), 0.0f);
    EXPECT_LT(AngleBetween(tree.tree->transform().rotation(), expected), 1e-3f)
        << tree.tree->name();
  }
}

// Frames that nobody sees leave the trees standing as they were; the first drawn frame poses
// them exactly as a run that drew every frame does at the same clock.
TEST(TreeSwinger, frames_not_drawn_leave_the_trees_and_a_drawn_one_catches_up) {
  // The inner scope ends the first context before the second one starts, so the two never share
  // the static clock and random state. Rotations are copied out because the trees go away with
  // their scene.
  std::vector<glm::quat> expected;
  {
    SceneTestContext seen(1.0f / 60.0f, 13);
    seen.SetDrawn(true);
    ASSERT_TRUE(seen.LoadText(Forest(true, 0.5f)));
    seen.Step(41);
    for (const auto& t : seen.Get<TreeSwinger>("Forest")->Trees())
      expected.push_back(t.tree->transform().rotation());
  }

  SceneTestContext unseen(1.0f / 60.0f, 13);
  ASSERT_TRUE(unseen.LoadText(Forest(true, 0.5f)));
  // 40 unseen frames and one drawn frame match the 41 drawn ones above, so both runs end on the
  // same clock. The equal seed gives both the same tree values.
  unseen.Step(40);
  const auto& trees = unseen.Get<TreeSwinger>("Forest")->Trees();
  ASSERT_EQ(trees.size(), expected.size());
  // Tree1 starts turned by 75 degrees in the scene and keeps it while nothing is drawn.
  EXPECT_LT(AngleBetween(trees[1].tree->transform().rotation(), fb::math::Euler(0, 75, 0)), 1e-4f);
  unseen.SetDrawn(true);
  unseen.Step(1);
  for (size_t i = 0; i < trees.size(); ++i) {
    const glm::quat q = trees[i].tree->transform().rotation();
    // Exact equality is intended: the pose follows from the clock and the tree's values alone, so
    // skipped frames must leave no accumulated difference.
    EXPECT_TRUE(q == expected[i]) << trees[i].tree->name() << " " << AngleBetween(q, expected[i]);
  }
}

TEST(TreeSwinger, no_children_gives_an_empty_forest) {
  SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadText(
      R"({"objects": [{"name": "Forest", "components": [{"type": "TreeSwinger"}]}]})"));
  ctx.Step(3);
  EXPECT_TRUE(ctx.Get<TreeSwinger>("Forest")->Trees().empty());
}

TEST(TreeSwinger, editing_uprights_each_tree_and_redraws_its_values) {
  SceneTestContext ctx(1.0f / 60.0f, 21);
  ASSERT_TRUE(ctx.LoadText(Forest(false, 0.5f)));
  ctx.Step(20);
  TreeSwinger* swinger = ctx.Get<TreeSwinger>("Forest");
  // Changed after the trees were first set up, so the directions checked below can come only from
  // a new draw around 120.
  swinger->direction = 120.0f;
  const int seed = 4242;
  fb::Random::InitState(seed);
  swinger->OnValidate();
  // Seeded a second time because OnValidate has used up the draws; the loop then replays them from
  // the start.
  fb::Random::InitState(seed);
  for (const auto& t : swinger->Trees()) {
    // The identity rotation means the wind turn is cleared as well, and so is the 75 degrees that
    // Tree1 had from the scene.
    EXPECT_LT(AngleBetween(t.tree->transform().rotation(), glm::quat(1, 0, 0, 0)), 1e-4f);
    EXPECT_FLOAT_EQ(t.speedX, 1.5f + fb::Random::Range(-0.5f, 0.5f));
    // These three results are dropped on purpose. They stand for speed y, angle x and angle y, and
    // without them the direction would be compared with the wrong draw.
    fb::Random::Range(-0.5f, 0.5f);
    fb::Random::Range(-0.5f, 0.5f);
    fb::Random::Range(-0.5f, 0.5f);
    EXPECT_FLOAT_EQ(t.direction, 120.0f + fb::Random::Range(-0.5f, 0.5f));
  }
}

// The editor shows the tuning values under three headings, with these limits and help texts.
struct EditorRow {
  const char* field;
  float min, max;
  // Empty for a field that has no heading of its own; only the first field of each group carries
  // one.
  const char* header;
  const char* tooltip;
};

class TreeSwingerEditor : public ::testing::TestWithParam<EditorRow> {};

TEST_P(TreeSwingerEditor, field_has_its_slider_heading_and_help_text) {
  // These tests create no scene, so the component has to be registered before its fields can be
  // looked up.
  fbtest::RegisterAll();
  const EditorRow& row = GetParam();
  const fb::FieldInfo* f = fb::ComponentRegistry::Find("TreeSwinger")->FindField(row.field);
  ASSERT_NE(f, nullptr) << row.field;
  EXPECT_TRUE(f->hasRange);
  EXPECT_FLOAT_EQ(f->min, row.min);
  EXPECT_FLOAT_EQ(f->max, row.max);
  EXPECT_EQ(f->header, row.header);
  EXPECT_EQ(f->tooltip, row.tooltip);
}

// Rows follow the three groups: four speeds, four angles, two directions. The function at the end
// names each case after its field, so a failure shows which one is off. Field names must therefore
// be unique and usable in a test name.
INSTANTIATE_TEST_SUITE_P(
    Tuning, TreeSwingerEditor,
    ::testing::Values(
        EditorRow{"swingSpeedX", 0.001f, 3, "Speed settings",
                  "How fast do the trees swing in the X axis"},
        EditorRow{"swingSpeedRandomnessX", 0, 1, "",
                  "The difference in swing speed of each tree in the X axis"},
        EditorRow{"swingSpeedY", 0.001f, 3, "", "How fast do the trees swing in the Y axis"},
        EditorRow{"swingSpeedRandomnessY", 0, 1, "",
                  "The difference in swing speed of each tree in the Y axis"},
        EditorRow{"swingMaxAngleX", 0.001f, 20, "Angle settings",
                  "How far do the trees swing in the X axis"},
        EditorRow{"swingMaxAngleRandomnessX", 0.001f, 5, "",
                  "The difference in how far does each trees swing in the X axis"},
        EditorRow{"swingMaxAngleY", 0.001f, 180, "", "How far do the trees swing in the Y axis"},
        EditorRow{"swingMaxAngleRandomnessY", 0.001f, 15, "",
                  "The difference in how far does each trees swing in the Y axis"},
        EditorRow{"direction", 0, 180, "Direction settings",
                  "The \"wind\" direction in angles from standard X axis"},
        EditorRow{"directionRandomness", 0, 180, "", "The \"wind\" direction randomness"}),
    [](const auto& info) { return std::string(info.param.field); });

}  // namespace

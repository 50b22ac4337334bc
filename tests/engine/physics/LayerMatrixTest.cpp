/*
 * Sends two steered capsules towards a thin wall and tells from where they end up whether their
 * layers collide with the wall's layer. Each case pastes its own ignore list into the scene text,
 * loads it, simulates three seconds and compares the final positions. A separate test loads a
 * scene without objects and asks its physics world about layer pairs directly, in both orders.
 */
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "engine/physics/PhysicsWorld.h"
#include "tests/engine/physics/VelocityDriver.h"
#include "tests/support/SceneTestContext.h"

namespace {

struct MatrixCase {
  const char* label;
  const char* ignore;  // the "ignore" setting
  bool maniacPasses, kidPasses;
};
void PrintTo(const MatrixCase& c, std::ostream* os) { *os << c.label; }

// A maniac and a kid run side by side at an exit's block, a thin wall across their way at z = 3.
std::string ExitScene(const char* ignore) {
  // The ignore text is pasted in raw, so it has to be valid JSON by itself, brackets and quotes
  // included. The block spans x from -3 to 3 and so bars the way at both x = -1 and x = 1, while
  // the two capsules of radius 0.3 keep 1.4 units between them.
  return std::string(R"({
    "layers": {"Kid": 8, "Maniac": 9, "ManiacBlock": 10},
    "physics": {"ignore": )") +
         ignore + R"(},
    "objects": [
      {"name": "Floor", "position": [0, -0.5, 0],
       "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]},
      {"name": "Block", "layer": "ManiacBlock", "position": [0, 1, 3],
       "components": [{"type": "BoxCollider", "size": [6, 2, 0.2]}]},
      {"name": "Maniac", "layer": "Maniac", "position": [-1, 0, 0], "components": [
        {"type": "RigidBody", "mass": 70, "friction": 0, "freezeRotation": true},
        {"type": "CapsuleCollider", "radius": 0.3, "height": 1.7, "center": [0, 0.85, 0]},
        {"type": "TestVelocityDriver", "velocity": [0, 0, 2]}]},
      {"name": "Kid", "layer": "Kid", "position": [1, 0, 0], "components": [
        {"type": "RigidBody", "mass": 40, "friction": 0, "freezeRotation": true},
        {"type": "CapsuleCollider", "radius": 0.3, "height": 1.4, "center": [0, 0.7, 0]},
        {"type": "TestVelocityDriver", "velocity": [0, 0, 2]}]}
    ]})";
}

class LayerMatrix : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(LayerMatrix, block_stops_only_layers_that_collide_with_it) {
  const MatrixCase& c = GetParam();
  // Has to come before the load, because the scene text refers to the driver by its type name.
  fbtest::VelocityDriver::Register();
  fbtest::SceneTestContext ctx(0.02f);
  ASSERT_TRUE(ctx.LoadText(ExitScene(c.ignore)));
  ctx.Simulate(3.0f);  // 6 units of running, the block 3 ahead
  for (const char* name : {"Maniac", "Kid"}) {
    bool passes = std::string(name) == "Maniac" ? c.maniacPasses : c.kidPasses;
    glm::vec3 p = ctx.Find(name)->transform().position();
    if (passes) {
      EXPECT_NEAR(p.z, 6.0f, 0.05f) << name;
    } else {
      // Held at the wall: its face at 2.9, the capsule's radius 0.3 (and Bullet's margins).
      EXPECT_NEAR(p.z, 2.6f, 0.1f) << name;
    }
    // The floor sets no layer and no ignore list mentions the default one, so a runner that passes
    // the block must still be carried.
    EXPECT_NEAR(p.y, 0.0f, 0.05f) << name << " left the floor";
  }
}

// The last case gives numbers instead of names and puts the block second in one pair and first in
// the other.
INSTANTIATE_TEST_SUITE_P(
    Exit, LayerMatrix,
    ::testing::Values(MatrixCase{"KidsIgnoreTheBlock", R"([["Kid", "ManiacBlock"]])", false, true},
                      MatrixCase{"NothingIgnored", "[]", false, false},
                      MatrixCase{"BothIgnoreByNumber", "[[8, 10], [10, 9]]", true, true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(LayerMatrix, ignored_pairs_work_both_ways) {
  fbtest::SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadText(R"({"layers": {"Kid": 8, "ManiacBlock": 10},
    "physics": {"ignore": [["ManiacBlock", "Kid"], ["Kid", "Kid"]]}, "objects": []})"));
  auto* w = fb::PhysicsWorld::Of(ctx.scene());
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->LayersCollide(8, 10));
  EXPECT_FALSE(w->LayersCollide(10, 8));
  EXPECT_FALSE(w->LayersCollide(8, 8));
  EXPECT_TRUE(w->LayersCollide(10, 10));
  EXPECT_TRUE(w->LayersCollide(0, 8));
}

}  // namespace

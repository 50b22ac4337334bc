/*
 * Casts rays into small scenes and checks which collider is reported, and how far away. Most tests
 * load the same row of slabs and shoot along +z from (0, 1, 0), so a hit's z equals its distance.
 * Two tables of cases cover layer masks and unusable input; the single tests cover rays cast from
 * a body, colliders and objects switched off and on, and scenes absent or built in code.
 * Physics::Raycast is given no scene, so a test sets one up through its SceneTestContext before
 * casting.
 */
#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fb::Physics;
using fb::RaycastHit;

// Three slabs across the +z axis, 2 units apart, and a capsule around the ray's origin.
constexpr const char* kSlabs = R"({
  "layers": {"Kid": 8, "Maniac": 9, "ManiacBlock": 10},
  "objects": [
    {"name": "Glass", "layer": "IgnoreRaycast", "position": [0, 1, 3],
     "components": [{"type": "BoxCollider", "size": [4, 2, 1]}]},
    {"name": "Block", "layer": "ManiacBlock", "position": [0, 1, 5],
     "components": [{"type": "BoxCollider", "size": [4, 2, 1]}]},
    {"name": "Wall", "position": [0, 1, 7],
     "components": [{"type": "BoxCollider", "size": [4, 2, 1]}]},
    {"name": "Self", "layer": "Maniac",
     "components": [{"type": "CapsuleCollider", "radius": 0.3, "height": 1.8, "center": [0, 0.9, 0]}]}
  ]})";

// One ray along the slabs with the hit it should give. `mask` holds one bit per layer number, so
// 1u << 10 picks "ManiacBlock" from the scene's layer table and 1u << 9 picks "Maniac".
struct MaskCase {
  const char* label;
  unsigned mask;
  float length;
  const char* hitName;  // null: no hit
  float distance;
};
// GoogleTest finds this overload by the argument's type and prints the label for a failing case
// instead of the struct's raw bytes.
void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.label; }

class RaycastMask : public ::testing::TestWithParam<MaskCase> {};

// The ray starts at (0, 1, 0), inside "Self", and runs along +z.
TEST_P(RaycastMask, nearest_hit_among_masked_layers) {
  const MaskCase& c = GetParam();
  fbtest::SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadText(kSlabs));
  RaycastHit hit;
  bool got = Physics::Raycast({0, 1, 0}, {0, 0, 1}, c.length, &hit, c.mask);
  if (!c.hitName) {
    // The text is built only when there was an unexpected hit; the collider is still checked for
    // null before its name is read.
    EXPECT_FALSE(got) << "hit " << (hit.collider ? hit.collider->GetName() : "?") << " at "
                      << hit.distance;
    return;
  }
  ASSERT_TRUE(got);
  // Stops here on a null collider, as the next line reads its name.
  ASSERT_NE(hit.collider, nullptr);
  EXPECT_EQ(hit.collider->GetName(), c.hitName);
  EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
  // The ray starts at z = 0 and runs along +z, so the point's z and the distance are the same
  // number.
  EXPECT_NEAR(hit.point.z, c.distance, 1e-3f);
  // The normal points out of the slab's near face, back towards the origin of the ray.
  EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
}

// The slabs are 1 deep, so the near face lies 0.5 before the centre: Glass 3 - 0.5 = 2.5, Block
// 4.5, Wall 6.5. The lengths 4.49 and 4.51 close in on the Block's face from both sides.
INSTANTIATE_TEST_SUITE_P(
    Layers, RaycastMask,
    ::testing::Values(
        // label, mask, length, first hit, distance
        MaskCase{"DefaultMaskSkipsIgnoreRaycast", Physics::kDefaultRaycastLayers, 10, "Block",
                 4.5f},
        MaskCase{"AllLayersSeeIgnoreRaycast", Physics::kAllLayers, 10, "Glass", 2.5f},
        MaskCase{"DefaultLayerOnly", 1u << 0, 10, "Wall", 6.5f},
        MaskCase{"BlockLayerOnly", 1u << 10, 10, "Block", 4.5f},
        MaskCase{"EmptyMask", 0u, 10, nullptr, 0},
        MaskCase{"JustShortOfTheBlock", Physics::kDefaultRaycastLayers, 4.49f, nullptr, 0},
        MaskCase{"JustReachesTheBlock", Physics::kDefaultRaycastLayers, 4.51f, "Block", 4.5f},
        // The origin lies inside "Self": a ray never sees the collider it starts in.
        MaskCase{"OwnColliderUnseenFromInside", 1u << 9, 10, nullptr, 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Raycast, collider_is_seen_from_outside) {
  fbtest::SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadText(kSlabs));
  RaycastHit hit;
  // The direction has length 2, yet distances stay in world units: from z = -5 to the capsule's
  // surface at z = -0.3 is 4.7. Measured in multiples of the direction it would be 2.35. The mask
  // leaves only "Self" to hit.
  ASSERT_TRUE(Physics::Raycast({0, 1, -5}, {0, 0, 2}, 10, &hit, 1u << 9));
  EXPECT_EQ(hit.collider, ctx.Get<fb::CapsuleCollider>("Self"));
  EXPECT_NEAR(hit.distance, 4.7f, 1e-3f);
}

// A ray with one unusable value; its other values are those of a ray that would hit.
struct BadRay {
  const char* label;
  glm::vec3 origin, direction;
  float length;
};
// Shows the label in place of raw bytes when a case fails.
void PrintTo(const BadRay& c, std::ostream* os) { *os << c.label; }

class RaycastInput : public ::testing::TestWithParam<BadRay> {};

TEST_P(RaycastInput, hits_nothing) {
  const BadRay& c = GetParam();
  fbtest::SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadText(kSlabs));
  RaycastHit hit;
  // With all layers in the mask, a sound ray from this origin hits the Glass at 2.5, so a miss
  // here comes from the bad value and not from the mask.
  EXPECT_FALSE(Physics::Raycast(c.origin, c.direction, c.length, &hit, Physics::kAllLayers));
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A direction of 1e-5 is not zero but still counts as too short to give a heading. NaN needs a
// case of its own because each ordered comparison with it is false, so a plain `length <= 0` would
// let it through. An infinite direction cannot be normalized, as infinity divided by infinity is
// NaN.
INSTANTIATE_TEST_SUITE_P(
    Edges, RaycastInput,
    ::testing::Values(BadRay{"ZeroDirection", {0, 1, 0}, {0, 0, 0}, 10},
                      BadRay{"DirectionAtTheZeroLimit", {0, 1, 0}, {0, 0, 1e-5f}, 10},
                      BadRay{"NaNOrigin", {kNaN, 1, 0}, {0, 0, 1}, 10},
                      BadRay{"InfiniteDirection", {0, 1, 0}, {0, 0, kInf}, 10},
                      BadRay{"NaNLength", {0, 1, 0}, {0, 0, 1}, kNaN},
                      BadRay{"ZeroLength", {0, 1, 0}, {0, 0, 1}, 0},
                      BadRay{"NegativeLength", {0, 1, 0}, {0, 0, 1}, -10}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Raycast, unbounded_length_reaches_the_nearest_hit) {
  fbtest::SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadText(kSlabs));
  RaycastHit hit;
  // Infinity is refused in a direction but valid as a length. The default mask passes over the
  // Glass, so the Block at 4.5 is nearest.
  ASSERT_TRUE(Physics::Raycast({0, 1, 0}, {0, 0, 1}, kInf, &hit));
  EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
}

// A ray cast from a body leaves out every collider of that body, those it starts outside of too,
// and nothing else: the caster's nose ahead of its capsule is hit only when the ray is not cast
// from it.
TEST(Raycast, a_ray_cast_from_a_body_leaves_all_of_that_body_out) {
  fbtest::SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadText(R"({
  "objects": [
    {"name": "Block", "position": [0, 1, 5],
     "components": [{"type": "BoxCollider", "size": [4, 2, 1]}]},
    {"name": "Caster", "components": [
      {"type": "RigidBody", "useGravity": false},
      {"type": "CapsuleCollider", "radius": 0.3, "height": 1.8, "center": [0, 0.9, 0]},
      {"type": "BoxCollider", "size": [1, 1, 0.5], "center": [0, 1, 1.5]}]}
  ]})"));
  const auto* caster = ctx.Get<fb::RigidBody>("Caster");
  ASSERT_NE(caster, nullptr);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 1, 0}, {0, 0, 1}, 10, &hit));
  // The origin lies inside the capsule, which is therefore not seen. The box is centred at z = 1.5
  // and is 0.5 deep, so its near face is at 1.25.
  EXPECT_NEAR(hit.distance, 1.25f, 1e-3f) << "the caster's nose, from a ray not cast from it";
  // The same ray with the body named as its caster: now the box is passed over as well, and the
  // Block's face at 5 - 0.5 is the first hit.
  ASSERT_TRUE(
      Physics::Raycast({0, 1, 0}, {0, 0, 1}, 10, &hit, Physics::kDefaultRaycastLayers, caster));
  EXPECT_EQ(hit.collider->GetName(), "Block");
  EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
}

TEST(Raycast, no_scene_means_no_hit) {
  // Drops whatever scene may still be loaded, so the cast finds no world at all. It also passes no
  // RaycastHit to fill.
  fb::SceneManager::Unload();
  EXPECT_FALSE(Physics::Raycast({0, 1, 0}, {0, 0, 1}, 10));
}

// Switching a collider off takes it out of ray tests at once; on again, it is back.
TEST(Raycast, disabled_collider_is_missed_until_enabled_again) {
  fbtest::SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadText(kSlabs));
  auto* block = ctx.Get<fb::BoxCollider>("Block");
  RaycastHit hit;
  block->SetEnabled(false);
  // Cast without a step in between, so the switch itself must take effect and not the next
  // simulation step.
  ASSERT_TRUE(Physics::Raycast({0, 1, 0}, {0, 0, 1}, 10, &hit));
  EXPECT_EQ(hit.collider->GetName(), "Wall");
  // Stepping must not bring a disabled collider back.
  ctx.Step(5);
  ASSERT_TRUE(Physics::Raycast({0, 1, 0}, {0, 0, 1}, 10, &hit));
  EXPECT_EQ(hit.collider->GetName(), "Wall");
  block->SetEnabled(true);
  ASSERT_TRUE(Physics::Raycast({0, 1, 0}, {0, 0, 1}, 10, &hit));
  EXPECT_EQ(hit.collider->GetName(), "Block");
}

TEST(Raycast, deactivated_object_is_missed_until_active_again) {
  fbtest::SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadText(kSlabs));
  RaycastHit hit;
  // The same check through the object instead of its collider: the component itself is never
  // disabled here.
  ctx.Find("Block")->SetActive(false);
  ASSERT_TRUE(Physics::Raycast({0, 1, 0}, {0, 0, 1}, 10, &hit));
  EXPECT_EQ(hit.collider->GetName(), "Wall");
  ctx.Find("Block")->SetActive(true);
  ASSERT_TRUE(Physics::Raycast({0, 1, 0}, {0, 0, 1}, 10, &hit));
  EXPECT_EQ(hit.collider->GetName(), "Block");
}

// A caught kid: its colliders go off while its body stays; on release they come back where
// the body is by then.
TEST(Raycast, body_collider_switched_off_and_back_on) {
  fbtest::SceneTestContext ctx(0.02f);
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [
    {"name": "Kid", "position": [0, 0, 3], "components": [
      {"type": "RigidBody", "useGravity": false, "freezeRotation": true},
      {"type": "CapsuleCollider", "radius": 0.3, "height": 1.6, "center": [0, 0.8, 0]}]}]})"));
  auto* capsule = ctx.Get<fb::CapsuleCollider>("Kid");
  auto* world = fb::PhysicsWorld::Of(ctx.scene());
  ASSERT_NE(world, nullptr);
  EXPECT_TRUE(Physics::Raycast({0, 1, 0}, {0, 0, 1}, 10));
  capsule->SetEnabled(false);
  EXPECT_FALSE(Physics::Raycast({0, 1, 0}, {0, 0, 1}, 10));
  // The body stays in the world although its only collider is off.
  EXPECT_EQ(world->bodyCount(), 1u);
  // Moved while the collider is off, so switching it on again must use the new place and not the
  // one it had when it went off.
  ctx.Find("Kid")->transform().SetPosition({2, 0, 3});
  ctx.Step(1);
  capsule->SetEnabled(true);
  // The capsule now spans x from 1.7 to 2.3, so a ray at x = 0 hits only if it came back at the
  // old place.
  EXPECT_FALSE(Physics::Raycast({0, 1, 0}, {0, 0, 1}, 10));
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({2, 1, 0}, {0, 0, 1}, 10, &hit));
  EXPECT_EQ(hit.collider, capsule);
  // The ray at y = 1 meets the straight part of the capsule, which runs from 0.3 to 1.3, so the
  // distance is 3 - 0.3.
  EXPECT_NEAR(hit.distance, 2.7f, 1e-3f);
}

// Scenes made in code get a world with default settings as soon as a collider wakes.
TEST(Raycast, scene_built_in_code_gets_a_world) {
  fbtest::SceneTestContext ctx;
  fb::Scene& scene = ctx.Empty();
  fb::GameObject* go = scene.CreateGameObject("Ball");
  go->transform().SetPosition({0, 0, 4});
  go->AddComponent<fb::SphereCollider>();  // radius 0.5
  RaycastHit hit;
  // No step has run since the collider was added, so it must be visible to rays right away. The
  // sphere's near side is at 4 - 0.5 = 3.5.
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 10, &hit));
  EXPECT_NEAR(hit.distance, 3.5f, 1e-3f);
}

}  // namespace

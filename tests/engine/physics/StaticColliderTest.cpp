// Static colliders are left alone by the world between steps (their bounds are not recomputed
// every step), so every way the game moves or brings back a static collider must still reach
// Bullet: ray tests and bodies find it where its transform is.
#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/math/Math.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RigidBody.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fb::Physics;
using fb::RaycastHit;

constexpr float kStep = 0.02f;

// A 2 x 2 x 2 wall under a gate at the origin, and a ball that falls (no floor) over the place
// where every case below brings the wall: centred at (6, 1, 0), its top at y = 2.
constexpr const char* kGate = R"({"objects": [
  {"name": "Gate", "components": [], "children": [
    {"name": "Wall", "position": [0, 1, 6], "components": [{"type": "BoxCollider", "size": [2, 2, 2]}]}]},
  {"name": "Ball", "position": [6, 4, 0], "components": [
    {"type": "RigidBody"}, {"type": "SphereCollider", "radius": 0.5}]}]})";

struct MoveCase {
  const char* label;
  // Brings the wall to (6, 1, 0), stepping the world in between where the case needs it.
  std::function<void(fbtest::SceneTestContext&)> move;
};
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.label; }

class StaticMovedByHand : public ::testing::TestWithParam<MoveCase> {};

TEST_P(StaticMovedByHand, rays_and_bodies_find_it_at_its_new_place) {
  fbtest::SceneTestContext ctx(kStep);
  ASSERT_TRUE(ctx.LoadText(kGate));
  auto* wall = ctx.Get<fb::BoxCollider>("Wall");
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 10, 6}, {0, -1, 0}, 20, &hit));
  ASSERT_EQ(hit.collider, wall);
  ctx.Step(5);  // the world has settled the wall where it was

  GetParam().move(ctx);
  ctx.Step(1);
  EXPECT_FALSE(Physics::Raycast({0, 10, 6}, {0, -1, 0}, 20, &hit))
      << "still seen at the old place, " << hit.distance << " down";
  // Across the wall's middle from the side: the shape is there, not just its old bounds moved.
  ASSERT_TRUE(Physics::Raycast({6, 1, -5}, {0, 0, 1}, 10, &hit));
  EXPECT_EQ(hit.collider, wall);
  EXPECT_NEAR(hit.distance, 4.0f, 1e-3f);

  // The ball comes down onto the wall's top instead of falling past it.
  ctx.Step(100);
  const glm::vec3 ball = ctx.Find("Ball")->transform().position();
  EXPECT_NEAR(ball.y, 2.5f, 0.02f)
      << "ball at (" << ball.x << ", " << ball.y << ", " << ball.z << ")";
  EXPECT_NEAR(ball.x, 6.0f, 0.02f);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, StaticMovedByHand,
    ::testing::Values(
        MoveCase{"OwnTransformSet",
                 [](fbtest::SceneTestContext& c) {
                   c.Find("Wall")->transform().SetPosition({6, 1, 0});
                 }},
        // A gate leaf moves with the gate it hangs on.
        MoveCase{"ParentMoved",
                 [](fbtest::SceneTestContext& c) {
                   c.Find("Gate")->transform().SetPosition({6, 0, -6});
                 }},
        MoveCase{"ParentTurned",
                 [](fbtest::SceneTestContext& c) {
                   c.Find("Gate")->transform().SetRotation(fb::math::Euler(0, 90, 0));
                 }},
        // An edit of the centre (the inspector validates every field edit).
        MoveCase{"CentreEditedAndValidated",
                 [](fbtest::SceneTestContext& c) {
                   auto* wall = c.Get<fb::BoxCollider>("Wall");
                   wall->center = {6, 0, -6};
                   wall->OnValidate();
                 }},
        // Hung on the gate again after the gate moved without it.
        MoveCase{"ReparentedOntoAMovedGate",
                 [](fbtest::SceneTestContext& c) {
                   fb::Transform& wall = c.Find("Wall")->transform();
                   wall.SetParent(nullptr);
                   c.Step(2);
                   c.Find("Gate")->transform().SetPosition({6, 0, -6});
                   c.Step(2);
                   wall.SetParent(&c.Find("Gate")->transform(), false);
                 }},
        // A catch switches colliders off; they come back wherever the object is by then.
        MoveCase{"MovedWhileSwitchedOff",
                 [](fbtest::SceneTestContext& c) {
                   auto* wall = c.Get<fb::BoxCollider>("Wall");
                   wall->SetEnabled(false);
                   c.Step(2);
                   c.Find("Wall")->transform().SetPosition({6, 1, 0});
                   c.Step(2);
                   wall->SetEnabled(true);
                 }},
        // The maniac's block is switched on with its exit.
        MoveCase{"MovedWhileInactive",
                 [](fbtest::SceneTestContext& c) {
                   c.Find("Gate")->SetActive(false);
                   c.Step(2);
                   c.Find("Wall")->transform().SetPosition({6, 1, 0});
                   c.Step(2);
                   c.Find("Gate")->SetActive(true);
                 }}),
    [](const auto& info) { return std::string(info.param.label); });

// A settled static collider put on another layer answers to that layer's rays from the next step.
TEST(StaticCollider, layer_changed_after_settling_takes_effect) {
  fbtest::SceneTestContext ctx(kStep);
  ASSERT_TRUE(ctx.LoadText(kGate));
  ctx.Step(5);
  constexpr unsigned kLayer0 = 1u << 0, kLayer5 = 1u << 5;
  ASSERT_TRUE(Physics::Raycast({0, 10, 6}, {0, -1, 0}, 20, nullptr, kLayer0));
  ctx.Find("Wall")->SetLayer(5);
  ctx.Step(1);
  EXPECT_FALSE(Physics::Raycast({0, 10, 6}, {0, -1, 0}, 20, nullptr, kLayer0));
  EXPECT_TRUE(Physics::Raycast({0, 10, 6}, {0, -1, 0}, 20, nullptr, kLayer5));
}

// A static collider that was never moved keeps working after many steps: bodies still land on it.
TEST(StaticCollider, body_lands_on_a_settled_floor) {
  fbtest::SceneTestContext ctx(kStep);
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [
    {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
    {"name": "Pillar", "position": [3, 1, 0], "components": [{"type": "BoxCollider", "size": [1, 2, 1]}]}]})"));
  ctx.Step(200);
  fb::GameObject* ball = ctx.scene().CreateGameObject("Ball");
  ball->transform().SetPosition({0, 3, 0});
  ball->AddComponent<fb::SphereCollider>();
  ball->AddComponent<fb::RigidBody>();
  ctx.Step(100);
  EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.02f);
  EXPECT_TRUE(Physics::Raycast({3, 5, 0}, {0, -1, 0}, 10));
}

// A body at rest never falls asleep on its floor: switched off under it, the floor lets it fall.
TEST(StaticCollider, resting_body_falls_when_its_floor_goes) {
  fbtest::SceneTestContext ctx(kStep);
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [
    {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
    {"name": "Crate", "position": [0, 0.5, 0], "components": [{"type": "RigidBody"}, {"type": "BoxCollider"}]}]})"));
  ctx.Step(300);  // six seconds at rest: longer than Bullet's own time before sleeping
  fb::Transform& crate = ctx.Find("Crate")->transform();
  EXPECT_NEAR(crate.position().y, 0.5f, 0.02f);
  ctx.Find("Floor")->SetActive(false);
  ctx.Step(25);
  EXPECT_LT(crate.position().y, -0.5f);
}

// A kinematic body follows its transform and shoves dynamic bodies out of its way.
TEST(KinematicBody, moved_by_hand_pushes_a_dynamic_body) {
  fbtest::SceneTestContext ctx(kStep);
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [
    {"name": "Pusher", "position": [0, 1, 0], "components": [
      {"type": "RigidBody", "isKinematic": true}, {"type": "BoxCollider", "size": [1, 2, 2]}]},
    {"name": "Crate", "position": [1.5, 1, 0], "components": [
      {"type": "RigidBody", "useGravity": false, "freezeRotation": true, "friction": 0},
      {"type": "BoxCollider"}]}]})"));
  fb::Transform& pusher = ctx.Find("Pusher")->transform();
  fb::Transform& crate = ctx.Find("Crate")->transform();
  // 1 unit per second for two seconds: the pusher's face sweeps from x = 0.5 to 2.5.
  for (int i = 1; i <= 100; ++i) {
    pusher.SetPosition({static_cast<float>(i) * kStep, 1, 0});
    ctx.Step(1);
  }
  EXPECT_EQ(pusher.position(), glm::vec3(2, 1, 0));
  // The crate was pushed ahead of the face, not left inside or behind the pusher.
  EXPECT_GT(crate.position().x, 2.5f + 0.5f - 0.05f);
  EXPECT_NEAR(crate.position().y, 1.0f, 0.01f);
  EXPECT_NEAR(crate.position().z, 0.0f, 0.01f);
  // Shoved by the pusher's own motion: the crate leaves at the pusher's speed.
  EXPECT_NEAR(ctx.Get<fb::RigidBody>("Crate")->velocity().x, 1.0f, 0.1f);
}

}  // namespace

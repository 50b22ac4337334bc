// Colliders on objects below a body (a character's hands, a cart's handle) are parts of that body:
// they move with it and never push it. Triggers below a body stay apart.
#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fb::Physics;
using fb::RaycastHit;

constexpr float kStep = 0.02f;

// The hands overlap the kid's own capsule: as a separate static collider they would shove it.
// The trigger around the kid is left out of ray tests unless asked for, like the game's.
constexpr const char* kKid = R"({"objects": [
  {"name": "Kid", "components": [
     {"type": "RigidBody", "useGravity": false, "freezeRotation": true, "friction": 0},
     {"type": "CapsuleCollider", "radius": 0.3, "height": 1.6, "center": [0, 0.8, 0]}],
   "children": [
     {"name": "Hands", "position": [0, 1, 0.3], "components": [{"type": "SphereCollider", "radius": 0.2}]},
     {"name": "Reach", "layer": "IgnoreRaycast", "position": [0, 1, 0], "components": [
       {"type": "SphereCollider", "radius": 1, "isTrigger": true}]}]}]})";

// The kid's body (with the hands in it) and the trigger on its own.
constexpr size_t kObjects = 2;

fb::PhysicsWorld& World(const fbtest::SceneTestContext& ctx) {
  return *fb::PhysicsWorld::Of(ctx.scene());
}

// Where the hands are, seen from 3 units in front of them (along -z): they stand 0.5 in front
// of the kid's centre line, so a hit at 2.5 finds them and not the capsule behind them.
void ExpectHandsAt(const glm::vec3& kid, fb::Collider* hands) {
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(kid + glm::vec3(0, 1, 3), {0, 0, -1}, 5, &hit));
  EXPECT_EQ(hit.collider, hands) << "hit " << hit.collider->GetName();
  EXPECT_NEAR(hit.distance, 2.5f, 1e-3f);
}

TEST(BodyParts, child_collider_runs_with_the_body_without_pushing_it) {
  fbtest::SceneTestContext ctx(kStep);
  ASSERT_TRUE(ctx.LoadText(kKid));
  EXPECT_EQ(World(ctx).bodyCount(), 1u);
  EXPECT_EQ(World(ctx).objectCount(), kObjects);
  ctx.Get<fb::RigidBody>("Kid")->SetVelocity({1, 0, 0});
  ctx.Step(25);
  const glm::vec3 p = ctx.Find("Kid")->transform().position();
  EXPECT_NEAR(p.x, 0.5f, 1e-4f);
  EXPECT_NEAR(p.z, 0.0f, 1e-5f) << "shoved by its own hands";
  EXPECT_NEAR(ctx.Get<fb::RigidBody>("Kid")->velocity().z, 0.0f, 1e-5f);
  ExpectHandsAt(p, ctx.Get<fb::SphereCollider>("Hands"));
}

// A part that moves within the body (a swing of the arms) is found at its new place.
TEST(BodyParts, part_moved_within_the_body_follows) {
  fbtest::SceneTestContext ctx(kStep);
  ASSERT_TRUE(ctx.LoadText(kKid));
  ctx.Step(2);
  ctx.Find("Hands")->transform().SetLocalPosition({0, 1, -0.3f});
  ctx.Step(1);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 1, -3}, {0, 0, 1}, 5, &hit));
  EXPECT_EQ(hit.collider, ctx.Get<fb::SphereCollider>("Hands"));
  EXPECT_NEAR(hit.distance, 2.5f, 1e-3f);
  ASSERT_TRUE(Physics::Raycast({0, 1, 3}, {0, 0, -1}, 5, &hit));
  EXPECT_EQ(hit.collider, ctx.Get<fb::CapsuleCollider>("Kid"));
  ctx.Step(20);
  EXPECT_NEAR(glm::distance(ctx.Find("Kid")->transform().position(), glm::vec3(0.0f)), 0.0f, 1e-5f);
}

struct SwitchCase {
  const char* label;
  std::function<void(fbtest::SceneTestContext&)> off, on;
  size_t objectsWhileOff;
};
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.label; }

class BodyPartSwitch : public ::testing::TestWithParam<SwitchCase> {};

// Whatever goes off and comes back on (the catch and the cage do this to a kid), the hands end
// up in the body again, at the kid's new place, and the kid holds still.
TEST_P(BodyPartSwitch, hands_rejoin_the_body) {
  const SwitchCase& c = GetParam();
  fbtest::SceneTestContext ctx(kStep);
  ASSERT_TRUE(ctx.LoadText(kKid));
  ctx.Step(2);
  c.off(ctx);
  EXPECT_EQ(World(ctx).objectCount(), c.objectsWhileOff);
  ctx.Step(2);
  ctx.Find("Kid")->transform().SetPosition({5, 0, 0});
  ctx.Step(2);
  c.on(ctx);
  ctx.Step(1);
  EXPECT_EQ(World(ctx).bodyCount(), 1u);
  EXPECT_EQ(World(ctx).objectCount(), kObjects);
  ExpectHandsAt({5, 0, 0}, ctx.Get<fb::SphereCollider>("Hands"));
  ctx.Step(20);
  EXPECT_NEAR(glm::distance(ctx.Find("Kid")->transform().position(), glm::vec3(5, 0, 0)), 0.0f,
              1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, BodyPartSwitch,
    ::testing::Values(
        SwitchCase{"HandsColliderOff",
                   [](auto& c) { c.template Get<fb::SphereCollider>("Hands")->SetEnabled(false); },
                   [](auto& c) { c.template Get<fb::SphereCollider>("Hands")->SetEnabled(true); },
                   kObjects},
        SwitchCase{"HandsObjectInactive", [](auto& c) { c.Find("Hands")->SetActive(false); },
                   [](auto& c) { c.Find("Hands")->SetActive(true); }, kObjects},
        // Without the body its colliders stand on their own: capsule, hands and trigger.
        SwitchCase{"BodyOff",
                   [](auto& c) { c.template Get<fb::RigidBody>("Kid")->SetEnabled(false); },
                   [](auto& c) { c.template Get<fb::RigidBody>("Kid")->SetEnabled(true); }, 3},
        // The catch: every collider off and the body kinematic; the release undoes both.
        SwitchCase{"CaughtAndReleased",
                   [](auto& c) {
                     c.template Get<fb::CapsuleCollider>("Kid")->SetEnabled(false);
                     c.template Get<fb::SphereCollider>("Hands")->SetEnabled(false);
                     c.template Get<fb::SphereCollider>("Reach")->SetEnabled(false);
                     c.template Get<fb::RigidBody>("Kid")->SetKinematic(true);
                   },
                   [](auto& c) {
                     c.template Get<fb::CapsuleCollider>("Kid")->SetEnabled(true);
                     c.template Get<fb::SphereCollider>("Hands")->SetEnabled(true);
                     c.template Get<fb::SphereCollider>("Reach")->SetEnabled(true);
                     c.template Get<fb::RigidBody>("Kid")->SetKinematic(false);
                   },
                   1}),
    [](const auto& info) { return std::string(info.param.label); });

// A trigger below a body is no part of it: it follows on its own and never pushes.
TEST(BodyParts, trigger_below_a_body_stays_apart) {
  fbtest::SceneTestContext ctx(kStep);
  ASSERT_TRUE(ctx.LoadText(kKid));
  // A crate well inside the trigger's sphere, clear of the capsule and the hands.
  fb::GameObject* crate = ctx.scene().CreateGameObject("Crate");
  crate->transform().SetPosition({0.7f, 1, 0});
  crate->AddComponent<fb::BoxCollider>()->size = glm::vec3(0.2f);
  crate->AddComponent<fb::RigidBody>()->useGravity = false;
  ctx.Get<fb::RigidBody>("Kid")->SetVelocity({0, 0, 1});
  ctx.Step(10);
  EXPECT_NEAR(ctx.Find("Kid")->transform().position().z, 0.2f, 1e-4f);
  EXPECT_NEAR(glm::distance(crate->transform().position(), glm::vec3(0.7f, 1, 0)), 0.0f, 1e-5f)
      << "pushed by the trigger";
  // The trigger went with the kid: from above, 0.6 off its new centre, its surface is 0.8 up.
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 5, -0.4f}, {0, -1, 0}, 10, &hit, Physics::kAllLayers));
  EXPECT_EQ(hit.collider, ctx.Get<fb::SphereCollider>("Reach"));
  EXPECT_NEAR(hit.distance, 3.2f, 1e-3f);
}

// A trigger that comes below a body after the load (re-parented under it, or switched on below
// it) follows the body from then on, as one there from the start does.
struct LateTrigger {
  const char* label;
  std::function<fb::SphereCollider*(fbtest::SceneTestContext&)> bring;
};

class BodyPartsLateTrigger : public ::testing::TestWithParam<LateTrigger> {};

TEST_P(BodyPartsLateTrigger, follows_the_body) {
  fbtest::SceneTestContext ctx(kStep);
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [
    {"name": "Kid", "components": [
       {"type": "RigidBody", "useGravity": false, "freezeRotation": true, "friction": 0},
       {"type": "CapsuleCollider", "radius": 0.3, "height": 1.6, "center": [0, 0.8, 0]}],
     "children": [{"name": "Holder", "active": false, "position": [0, 1, 0]}]},
    {"name": "Ring", "position": [0, 1, 0], "components": [
       {"type": "SphereCollider", "radius": 1, "isTrigger": true}]}]})"));
  ctx.Step(3);  // stepped once with nothing below the body
  fb::SphereCollider* trigger = GetParam().bring(ctx);
  ctx.Get<fb::RigidBody>("Kid")->SetVelocity({0, 0, 1});
  ctx.Step(10);
  ASSERT_NEAR(ctx.Find("Kid")->transform().position().z, 0.2f, 1e-4f);
  // From above, 0.6 off the trigger's new centre, its surface is 0.8 up (0.4 off the old one).
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 5, -0.4f}, {0, -1, 0}, 10, &hit, Physics::kAllLayers));
  EXPECT_EQ(hit.collider, trigger);
  EXPECT_NEAR(hit.distance, 3.2f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(BodyParts, BodyPartsLateTrigger,
                         ::testing::Values(LateTrigger{"reparented_under_it",
                                                       [](fbtest::SceneTestContext& ctx) {
                                                         ctx.Find("Ring")->transform().SetParent(
                                                             &ctx.Find("Kid")->transform());
                                                         return ctx.Get<fb::SphereCollider>("Ring");
                                                       }},
                                           LateTrigger{
                                               "switched_on_below_it",
                                               [](fbtest::SceneTestContext& ctx) {
                                                 ctx.Find("Ring")->SetActive(false);
                                                 fb::GameObject* holder = ctx.Find("Holder");
                                                 auto* c =
                                                     holder->AddComponent<fb::SphereCollider>();
                                                 c->radius = 1;
                                                 c->isTrigger = true;
                                                 holder->SetActive(true);
                                                 return c;
                                               }}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace

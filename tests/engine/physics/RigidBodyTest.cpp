#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/math/Math.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/serial/Registry.h"
#include "tests/engine/physics/VelocityDriver.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fb::Physics;
using fb::RigidBody;

// One fixed step per frame keeps the arithmetic of the expectations plain.
constexpr float kStep = 0.02f;

std::string OneBody(const std::string& bodyFields, const std::string& extraObjects = "") {
  return R"({"objects": [)" + extraObjects +
         R"({"name": "Body", "position": [0, 5, 0], "components": [
         {"type": "RigidBody")" +
         bodyFields + R"(},
         {"type": "BoxCollider"}]}]})";
}

struct GravityCase {
  const char* label;
  const char* fields;
  bool falls;
};
void PrintTo(const GravityCase& c, std::ostream* os) { *os << c.label; }

class BodyGravity : public ::testing::TestWithParam<GravityCase> {};

TEST_P(BodyGravity, falls_only_when_dynamic_with_gravity) {
  fbtest::SceneTestContext ctx(kStep);
  ASSERT_TRUE(ctx.LoadText(OneBody(GetParam().fields)));
  ctx.Step(50);
  float y = ctx.Find("Body")->transform().position().y;
  if (GetParam().falls) {
    // 50 steps of semi-implicit Euler: 9.81 x 0.02^2 x (1 + ... + 50).
    EXPECT_NEAR(y, 5.0f - 9.81f * kStep * kStep * 1275.0f, 1e-3f);
    EXPECT_NEAR(ctx.Get<RigidBody>("Body")->velocity().y, -9.81f, 1e-3f);
  } else {
    EXPECT_EQ(y, 5.0f);
    EXPECT_EQ(ctx.Get<RigidBody>("Body")->velocity(), glm::vec3(0.0f));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Switches, BodyGravity,
    ::testing::Values(GravityCase{"Dynamic", "", true},
                      GravityCase{"Kinematic", R"(, "isKinematic": true)", false},
                      GravityCase{"WithoutGravity", R"(, "useGravity": false)", false}),
    [](const auto& info) { return std::string(info.param.label); });

struct MassCase {
  const char* label;
  float moving, resting;  // masses in kg
  float changedTo;        // the moving body's mass set at run time before the hit; 0: kept
  float after;            // the speed of their centre of mass after they meet
};
void PrintTo(const MassCase& c, std::ostream* os) { *os << c.label; }

class BodyMass : public ::testing::TestWithParam<MassCase> {};

// Two balls meet head on: the momentum of the moving one is shared according to their masses.
TEST_P(BodyMass, momentum_is_shared_by_mass) {
  const MassCase& c = GetParam();
  fbtest::SceneTestContext ctx(kStep);
  const auto ball = [](const char* name, float x, float mass) {
    return std::string(R"({"name": ")") + name + R"(", "position": [)" + std::to_string(x) +
           R"(, 0, 0], "components": [{"type": "RigidBody", "useGravity": false, "freezeRotation": true,
           "friction": 0, "mass": )" +
           std::to_string(mass) + R"(}, {"type": "SphereCollider", "radius": 0.5}]})";
  };
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [)" + ball("Moving", 0, c.moving) + ", " +
                           ball("Resting", 2, c.resting) + "]}"));
  auto* moving = ctx.Get<RigidBody>("Moving");
  auto* resting = ctx.Get<RigidBody>("Resting");
  moving->SetVelocity({1, 0, 0});
  ctx.Step(10);
  if (c.changedTo > 0) moving->mass = c.changedTo;
  ctx.Step(90);  // they meet after one second
  // Bullet's contact leaves them drifting slightly apart, but momentum is kept: the pair's
  // centre of mass goes on at the shared speed.
  const float m1 = c.changedTo > 0 ? c.changedTo : c.moving, m2 = c.resting;
  const float v1 = moving->velocity().x, v2 = resting->velocity().x;
  EXPECT_NEAR((m1 * v1 + m2 * v2) / (m1 + m2), c.after, 0.01f) << "speeds " << v1 << ", " << v2;
  EXPECT_GE(v2, v1) << "the resting ball was passed through";
  EXPECT_GT(v2, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Masses, BodyMass,
                         ::testing::Values(MassCase{"Equal", 60, 60, 0, 0.5f},
                                           MassCase{"HeavierHitsLighter", 90, 30, 0, 0.75f},
                                           MassCase{"LighterHitsHeavier", 30, 90, 0, 0.25f},
                                           MassCase{"MassChangedOnTheWay", 30, 30, 90, 0.75f}),
                         [](const auto& info) { return std::string(info.param.label); });

// The catch makes a kid kinematic and the release dynamic again; each switch stops the body.
TEST(RigidBody, kinematic_switch_stops_and_releases) {
  fbtest::SceneTestContext ctx(kStep);
  ASSERT_TRUE(ctx.LoadText(OneBody(R"(, "useGravity": false)")));
  auto* rb = ctx.Get<RigidBody>("Body");
  rb->SetVelocity({1, 0, 0});
  ctx.Step(10);
  EXPECT_NEAR(ctx.Find("Body")->transform().position().x, 0.2f, 1e-4f);
  rb->SetKinematic(true);
  EXPECT_TRUE(rb->isKinematic());
  EXPECT_EQ(rb->velocity(), glm::vec3(0.0f));
  rb->SetVelocity({5, 0, 0});  // ignored while kinematic
  ctx.Step(10);
  EXPECT_NEAR(ctx.Find("Body")->transform().position().x, 0.2f, 1e-4f);
  // Kinematic bodies follow their transform: a cage puts the kid somewhere else.
  ctx.Find("Body")->transform().SetPosition({4, 5, 0});
  ctx.Step(3);
  EXPECT_EQ(ctx.Find("Body")->transform().position(), glm::vec3(4, 5, 0));
  EXPECT_TRUE(Physics::Raycast({4, 5, -3}, {0, 0, 1}, 5));
  rb->SetKinematic(false);
  EXPECT_EQ(rb->velocity(), glm::vec3(0.0f));
  ctx.Step(10);
  EXPECT_EQ(ctx.Find("Body")->transform().position(), glm::vec3(4, 5, 0));
  rb->SetVelocity({0, 0, 1});
  ctx.Step(10);
  EXPECT_NEAR(ctx.Find("Body")->transform().position().z, 0.2f, 1e-4f);
}

// Where its own body stood whenever a hook ran.
class PoseLog : public fb::Behaviour {
 public:
  std::vector<float> fixedX, updateX;
  void FixedUpdate() { fixedX.push_back(transform().position().x); }
  void Update() { updateX.push_back(transform().position().x); }
  static void Register() { fb::Register<PoseLog>("TestPoseLog"); }
};

// In the frame loop each fixed step writes the body's pose back at once: the next step's
// FixedUpdate and the frame's Update see where the body is, not where the frame began.
TEST(RigidBody, pose_flows_back_after_every_step) {
  PoseLog::Register();
  fbtest::SceneTestContext ctx(0.05f);  // two steps in the first frame, three in the second
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [{"name": "Body", "components": [
      {"type": "RigidBody", "useGravity": false}, {"type": "BoxCollider"}, {"type": "TestPoseLog"}]}]})"));
  ctx.Get<RigidBody>("Body")->SetVelocity({1, 0, 0});
  ctx.Step(2);
  auto* log = ctx.Get<PoseLog>("Body");
  const std::vector<float> fixed = {0.0f, 0.02f, 0.04f, 0.06f, 0.08f}, update = {0.04f, 0.1f};
  ASSERT_EQ(log->fixedX.size(), fixed.size());
  for (size_t i = 0; i < fixed.size(); ++i)
    EXPECT_NEAR(log->fixedX[i], fixed[i], 1e-5f) << "step " << i;
  ASSERT_EQ(log->updateX.size(), update.size());
  for (size_t i = 0; i < update.size(); ++i)
    EXPECT_NEAR(log->updateX[i], update[i], 1e-5f) << "frame " << i;
}

struct SteeringCase {
  const char* label;
  bool onFloor;
  float vy;  // expected vertical speed after 26 steps
  float dy;  // expected drop
};
void PrintTo(const SteeringCase& c, std::ostream* os) { *os << c.label; }

class SteeredBody : public ::testing::TestWithParam<SteeringCase> {};

// The characters' rule: horizontal velocity replaced at every step, vertical left to the world.
TEST_P(SteeredBody, horizontal_replaced_vertical_kept) {
  const SteeringCase& c = GetParam();
  fbtest::VelocityDriver::Register();
  fbtest::SceneTestContext ctx(kStep);
  const std::string floor = R"({"name": "Floor", "position": [0, -0.5, 0],
      "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]},)";
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [)" + (c.onFloor ? floor : std::string()) + R"(
    {"name": "Runner", "position": [0, 0.9, 0], "components": [
      {"type": "RigidBody", "mass": 60, "friction": 0, "freezeRotation": true},
      {"type": "CapsuleCollider", "radius": 0.3, "height": 1.8},
      {"type": "TestVelocityDriver", "velocity": [2, 0, 0]}]}]})"));
  auto* rb = ctx.Get<RigidBody>("Runner");
  ctx.Step(26);  // the driver starts in the first frame, before its first step
  glm::vec3 p = ctx.Find("Runner")->transform().position();
  EXPECT_NEAR(rb->velocity().x, 2.0f, 1e-4f);
  EXPECT_NEAR(rb->velocity().y, c.vy, 0.05f);
  EXPECT_NEAR(p.x, 2.0f * 26 * kStep, 0.01f);
  EXPECT_NEAR(0.9f - p.y, c.dy, 0.01f);
  EXPECT_EQ(ctx.Find("Runner")->transform().rotation(), glm::quat(1, 0, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Ground, SteeredBody,
                         ::testing::Values(
                             // In the air the body falls as if nobody steered it.
                             SteeringCase{"InTheAir", false, -9.81f * 26 * kStep,
                                          9.81f * kStep* kStep * 351.0f},
                             SteeringCase{"OnTheFloor", true, 0.0f, 0.0f}),
                         [](const auto& info) { return std::string(info.param.label); });

// Spawns and cages move characters by setting the transform.
TEST(RigidBody, transform_set_by_hand_teleports_keeping_velocity) {
  fbtest::SceneTestContext ctx(kStep);
  ASSERT_TRUE(ctx.LoadText(OneBody(R"(, "useGravity": false)")));
  auto* rb = ctx.Get<RigidBody>("Body");
  fb::Transform& t = ctx.Find("Body")->transform();
  rb->SetVelocity({1, 0, 0});
  ctx.Step(5);
  t.SetPosition({-5, 2, 0});
  ctx.Step(10);
  EXPECT_NEAR(t.position().x, -5.0f + 10 * kStep, 1e-4f);
  EXPECT_NEAR(t.position().y, 2.0f, 1e-5f);
  EXPECT_NEAR(rb->velocity().x, 1.0f, 1e-5f);
  // The body went with its transform: rays find it at the new place only.
  EXPECT_TRUE(Physics::Raycast({t.position().x, 2, -3}, {0, 0, 1}, 5));
  EXPECT_FALSE(Physics::Raycast({0.1f, 5, -3}, {0, 0, 1}, 5));
}

struct CarryCase {
  const char* label;
  glm::vec3 parentPosition;
  float parentYaw;     // degrees
  glm::vec3 expected;  // the rider's world position afterwards
};
void PrintTo(const CarryCase& c, std::ostream* os) { *os << c.label; }

class CarriedByParent : public ::testing::TestWithParam<CarryCase> {};

// A character standing on the turntable turns with it: moving or turning the parent moves the
// body, although the rider's own transform was never written.
TEST_P(CarriedByParent, body_goes_with_its_parent) {
  const CarryCase& c = GetParam();
  fbtest::SceneTestContext ctx(kStep);
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [
    {"name": "Turntable", "components": [], "children": [
      {"name": "Rider", "position": [0, 0, 2], "components": [
        {"type": "RigidBody", "useGravity": false, "freezeRotation": true}, {"type": "BoxCollider"}]}]}]})"));
  ctx.Step(3);
  fb::Transform& table = ctx.Find("Turntable")->transform();
  table.SetPositionAndRotation(c.parentPosition, fb::math::Euler(0, c.parentYaw, 0));
  ctx.Step(2);
  fb::Transform& rider = ctx.Find("Rider")->transform();
  EXPECT_NEAR(glm::distance(rider.position(), c.expected), 0.0f, 1e-4f)
      << "(" << rider.position().x << ", " << rider.position().y << ", " << rider.position().z
      << ")";
  EXPECT_NEAR(glm::distance(rider.localPosition(), glm::vec3(0, 0, 2)), 0.0f, 1e-4f);
  EXPECT_TRUE(Physics::Raycast(c.expected + glm::vec3(0, 5, 0), {0, -1, 0}, 10));
  EXPECT_FALSE(Physics::Raycast({0, 5, 2}, {0, -1, 0}, 10)) << "the body stayed behind";
}

INSTANTIATE_TEST_SUITE_P(Moves, CarriedByParent,
                         ::testing::Values(CarryCase{"ParentMoved", {3, 0, 0}, 0, {3, 0, 2}},
                                           CarryCase{
                                               "ParentTurnedHalfWay", {0, 0, 0}, 180, {0, 0, -2}}),
                         [](const auto& info) { return std::string(info.param.label); });

// A frozen body keeps the rotation game code gives its transform, and its shape turns with it.
TEST(RigidBody, frozen_rotation_is_pushed_from_the_transform) {
  fbtest::SceneTestContext ctx(kStep);
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [
    {"name": "Plank", "position": [0, 1, 0], "components": [
      {"type": "RigidBody", "useGravity": false, "freezeRotation": true},
      {"type": "BoxCollider", "size": [4, 1, 0.2]}]}]})"));
  fb::Transform& t = ctx.Find("Plank")->transform();
  // Lengthwise along x: a ray along x at z = 1.5 misses it.
  EXPECT_FALSE(Physics::Raycast({-5, 1, 1.5f}, {1, 0, 0}, 10));
  const glm::quat turned = fb::math::Euler(0, 90, 0);
  t.SetRotation(turned);
  ctx.Step(3);
  EXPECT_EQ(t.rotation(), turned);
  EXPECT_TRUE(Physics::Raycast({-5, 1, 1.5f}, {1, 0, 0}, 10));
}

// A body that is free to turn hands its rotation back to the transform.
TEST(RigidBody, free_body_rotation_flows_back) {
  fbtest::SceneTestContext ctx(kStep);
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [
    {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]},
    {"name": "Crate", "position": [0, 1.5, 0], "rotation": [0, 0, 30], "components": [
      {"type": "RigidBody"}, {"type": "BoxCollider"}]}]})"));
  ctx.Step(100);
  // Dropped on a corner it topples flat: some face points straight up again.
  fb::Transform& t = ctx.Find("Crate")->transform();
  float best = 0;
  for (glm::vec3 axis : {t.up(), t.right(), t.forward()}) best = std::max(best, std::abs(axis.y));
  EXPECT_GT(best, 0.999f);
  EXPECT_NEAR(t.position().y, 0.5f, 0.02f);
}

// Drag is a decay rate: without contacts the speed falls as e^(-drag t).
TEST(RigidBody, drag_decays_speed_exponentially) {
  fbtest::SceneTestContext ctx(kStep);
  ASSERT_TRUE(ctx.LoadText(OneBody(R"(, "useGravity": false, "drag": 1)")));
  auto* rb = ctx.Get<RigidBody>("Body");
  rb->SetVelocity({2, 0, 0});
  ctx.Step(50);
  EXPECT_NEAR(rb->velocity().x, 2.0f * std::exp(-1.0f), 1e-3f);
}

// A trigger is there for ray tests only: bodies fall through it.
TEST(RigidBody, trigger_never_pushes) {
  fbtest::SceneTestContext ctx(kStep);
  ASSERT_TRUE(ctx.LoadText(OneBody("", R"({"name": "Zone", "position": [0, 3, 0],
      "components": [{"type": "BoxCollider", "size": [4, 1, 4], "isTrigger": true}]},)")));
  fb::RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, 20, &hit));
  EXPECT_EQ(hit.collider->GetName(), "Body");
  ctx.Step(50);  // 4.9 units of free fall: through the zone
  EXPECT_LT(ctx.Find("Body")->transform().position().y, 1.0f);
  ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, 20, &hit));
  EXPECT_EQ(hit.collider->GetName(), "Zone");
}

}  // namespace

// A static box marked `plane` collides as the endless plane of its top face: a capsule rests on
// it where it rests on the plain box, a dropped capsule lands there, rays meet it at the top
// face (also beyond the box's edge), and as a body's part the flag changes nothing.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RigidBody.h"
#include "tests/support/ParamName.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fb::Physics;
using fb::RaycastHit;

constexpr float kStep = 0.02f;

// A ground slab whose top face lies at `top`, and a capsule (feet at `feet`) above its middle.
std::string Scene(bool plane, float top, float feet,
                  const std::string& groundRotation = "[0, 0, 0]") {
  return std::string(R"({"objects": [
    {"name": "Ground", "position": [0, )") +
         std::to_string(top) + R"(, 0], "rotation": )" + groundRotation +
         R"(, "components": [
       {"type": "BoxCollider", "size": [8, 0.2, 8], "center": [0, -0.1, 0], "plane": )" +
         (plane ? "true" : "false") +
         R"(}]},
    {"name": "Kid", "position": [0, )" +
         std::to_string(feet) + R"(, 0], "components": [
       {"type": "RigidBody", "mass": 1, "freezeRotation": true},
       {"type": "CapsuleCollider", "radius": 0.3, "height": 1.6, "center": [0, 0.8, 0]}]}]})";
}

struct RestRow {
  const char* name;
  float top;   // height of the ground's top face
  float feet;  // where the capsule's feet start
};

class GroundPlaneRest : public ::testing::TestWithParam<RestRow> {};

INSTANTIATE_TEST_SUITE_P(Rows, GroundPlaneRest,
                         ::testing::Values(RestRow{"standing_on_it", 0.0f, 0.0f},
                                           RestRow{"dropped_from_a_unit", 0.0f, 1.0f},
                                           RestRow{"raised_ground", 1.5f, 2.0f}),
                         fbtest::ParamName());

// The plane and the box hold the capsule at the same height, within Bullet's contact slop.
TEST_P(GroundPlaneRest, rests_where_the_box_holds_it) {
  const RestRow& row = GetParam();
  float rest[2];
  for (int plane = 0; plane < 2; ++plane) {
    fbtest::SceneTestContext ctx(kStep);
    ASSERT_TRUE(ctx.LoadText(Scene(plane == 1, row.top, row.feet)));
    ctx.Simulate(2.0f);
    rest[plane] = ctx.Find("Kid")->transform().position().y;
    EXPECT_NEAR(ctx.Get<fb::RigidBody>("Kid")->velocity().y, 0.0f, 0.05f)
        << (plane ? "plane" : "box");
  }
  EXPECT_NEAR(rest[0], row.top, 0.05f) << "the box holds the feet at its top face";
  EXPECT_NEAR(rest[1], rest[0], 0.02f) << "the plane holds them where the box does";
}

TEST(GroundPlane, rays_meet_the_top_face_also_past_the_edge) {
  fbtest::SceneTestContext ctx(kStep);
  ASSERT_TRUE(ctx.LoadText(Scene(true, 0.5f, 3.0f)));
  ctx.Step(1);
  auto* ground = ctx.Get<fb::BoxCollider>("Ground");
  for (float x : {2.0f, 30.0f}) {  // over the box, and far past its 4-unit half width
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({x, 5, 0}, {0, -1, 0}, 10, &hit)) << "x " << x;
    EXPECT_EQ(hit.collider, ground);
    EXPECT_NEAR(hit.point.y, 0.5f, 1e-4f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
  }
}

TEST(GroundPlane, a_tilted_box_gives_a_tilted_plane) {
  fbtest::SceneTestContext ctx(kStep);
  ASSERT_TRUE(ctx.LoadText(Scene(true, 0.0f, 3.0f, "[0, 0, 30]")));
  ctx.Step(1);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 2, 0}, {0, -1, 0}, 10, &hit));  // below the capsule's feet
  EXPECT_EQ(hit.collider, ctx.Get<fb::BoxCollider>("Ground"));
  EXPECT_NEAR(hit.point.y, 0.0f, 1e-4f) << "the top face passes through the object's origin";
  EXPECT_NEAR(hit.normal.y, std::cos(glm::radians(30.0f)), 1e-4f);
}

// On a body's part a plane would be meaningless: the box stays a box and falls with its body.
TEST(GroundPlane, ignored_on_a_body) {
  fbtest::SceneTestContext ctx(kStep);
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [
    {"name": "Floor", "position": [0, -1, 0], "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
    {"name": "Crate", "position": [0, 2, 0], "components": [
       {"type": "RigidBody", "mass": 1, "freezeRotation": true},
       {"type": "BoxCollider", "size": [1, 1, 1], "plane": true}]}]})"));
  ctx.Simulate(2.0f);
  EXPECT_NEAR(ctx.Find("Crate")->transform().position().y, 0.0f, 0.05f)
      << "rests on the floor as a unit box";
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({5, 3, 0}, {0, -1, 0}, 10, &hit));
  EXPECT_EQ(hit.collider, ctx.Get<fb::BoxCollider>("Floor"))
      << "the crate does not reach past its box";
}

}  // namespace

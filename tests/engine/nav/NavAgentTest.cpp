#include "engine/nav/NavAgent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/GameObject.h"
#include "tests/engine/nav/NavTestScenes.h"

using fbtest::FlatDistance;

namespace {

// The yard: 20 x 20 ground (top at y = 0), a wall 1 x 12 across the middle (x = 0, z from -6
// to 6), a few bodies that must or must not carve, and a separate 6 x 6 island at x = 30.
class WalledYard : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ctx.LoadFixture("engine/nav/fixtures/walled_yard.json"));
    nav = fbtest::NavOf(ctx);
    kid = ctx.Get<fb::NavAgent>("Kid");
    ASSERT_NE(nav, nullptr);
    ASSERT_TRUE(nav->hasMesh());
    ASSERT_NE(kid, nullptr);
  }

  fbtest::SceneTestContext ctx;
  fb::NavMeshSystem* nav = nullptr;
  fb::NavAgent* kid = nullptr;
};

// Does segment a-b pass through the open rectangle [x0, x1] x [z0, z1] (seen from above)?
bool CrossesRect(glm::vec3 a, glm::vec3 b, float x0, float x1, float z0, float z1) {
  for (int i = 0; i <= 200; ++i) {
    glm::vec3 p = a + (b - a) * (static_cast<float>(i) / 200.0f);
    if (p.x > x0 && p.x < x1 && p.z > z0 && p.z < z1) return true;
  }
  return false;
}

TEST_F(WalledYard, path_goes_around_the_wall_from_start_to_target) {
  const glm::vec3 target(5, 0, 0);
  fb::NavPath path;
  ASSERT_TRUE(kid->CalculatePath(target, path));
  ASSERT_GE(path.corners.size(), 3u) << "a wall between the ends needs at least one turn";
  EXPECT_LT(FlatDistance(path.corners.front(), kid->transform().position()), 0.01f);
  EXPECT_LT(FlatDistance(path.corners.back(), target), 0.01f);
  float length = 0;
  for (size_t i = 0; i + 1 < path.corners.size(); ++i) {
    const glm::vec3 a = path.corners[i], b = path.corners[i + 1];
    length += glm::distance(a, b);
    // The wall's footprint, widened by the agent radius less a cell of rounding.
    EXPECT_FALSE(CrossesRect(a, b, -0.5f - 0.1f, 0.5f + 0.1f, -6.0f - 0.1f, 6.0f + 0.1f))
        << "segment " << i << " from (" << a.x << ", " << a.z << ") to (" << b.x << ", " << b.z
        << ")";
    EXPECT_NEAR(a.y, 0.0f, 0.25f) << "corner " << i << " is not on the ground";
  }
  // Around an end of the wall: at least twice the hypotenuse to z = 6.
  EXPECT_GT(length, 2.0f * std::sqrt(25.0f + 36.0f) - 0.5f);
}

TEST_F(WalledYard, straight_line_when_nothing_is_in_the_way) {
  fb::NavPath path;
  ASSERT_TRUE(kid->CalculatePath({-5, 0, 3}, path));
  ASSERT_EQ(path.corners.size(), 2u);
  EXPECT_LT(FlatDistance(path.corners[0], {-5, 0, 0}), 0.01f);
  EXPECT_LT(FlatDistance(path.corners[1], {-5, 0, 3}), 0.01f);
}

// What carves the mesh: a query to the middle of each body succeeds only when it does not.
struct CarveRow {
  const char* what;
  glm::vec3 point;
  bool reachable;
};

class CarvedBodies : public WalledYard, public ::testing::WithParamInterface<CarveRow> {};

TEST_P(CarvedBodies, query_to_the_middle_of_the_body) {
  const CarveRow& row = GetParam();
  fb::NavPath path;
  EXPECT_EQ(kid->CalculatePath(row.point, path), row.reachable) << row.what;
  EXPECT_EQ(path.corners.empty(), !row.reachable) << row.what;
}

INSTANTIATE_TEST_SUITE_P(
    Yard, CarvedBodies,
    ::testing::Values(
        // static colliders carve their footprint plus the agent radius (beyond the tolerance)
        CarveRow{"static box", {0, 0, 0}, false}, CarveRow{"static capsule", {-5, 0, 5}, false},
        CarveRow{"rotated static box", {5, 0, 6}, false},
        // these must leave the ground walkable
        CarveRow{"box marked NavMeshIgnore", {-5, 0, -5}, true},
        CarveRow{"trigger box", {5, 0, -5}, true},
        CarveRow{"switched-off collider", {-7, 0, 0}, true},
        CarveRow{"collider of an inactive object", {7, 0, 0}, true},
        CarveRow{"box with a RigidBody", {-5, 0, -8}, true}),
    [](const ::testing::TestParamInfo<CarveRow>& i) {
      return fbtest::RowName(i.param.what, i.index);
    });

TEST_F(WalledYard, target_off_the_mesh_fails) {
  fb::NavPath path;
  path.corners.assign(3, glm::vec3(1.0f));
  EXPECT_FALSE(kid->CalculatePath({0, 0, 15}, path));
  EXPECT_TRUE(path.corners.empty()) << "a failed query leaves the path empty";
}

TEST_F(WalledYard, island_target_fails_without_a_search) {
  ASSERT_GE(nav->islandCount(), 2);
  const int home = nav->IslandAt({-5, 0, 0});
  const int far = nav->IslandAt({30, 0, 0});
  ASSERT_GE(home, 0);
  ASSERT_GE(far, 0) << "the island itself is on the mesh";
  EXPECT_NE(home, far);

  const uint64_t before = nav->searchCount();
  fb::NavPath path;
  EXPECT_FALSE(kid->CalculatePath({30, 0, 0}, path));
  EXPECT_TRUE(path.corners.empty());
  EXPECT_EQ(nav->searchCount(), before) << "an unreachable end is refused before any search";

  ASSERT_TRUE(kid->CalculatePath({5, 0, 0}, path));
  EXPECT_EQ(nav->searchCount(), before + 1);
}

// The snap tolerance: 0.5 horizontally, 1.6 vertically, measured from the mesh point nearest
// to the probe. dx is beyond the east rim of the mesh, dy above or below the mesh surface.
struct ToleranceRow {
  const char* what;
  float dx, dy;
  bool reachable;
};

class SnapTolerance : public WalledYard, public ::testing::WithParamInterface<ToleranceRow> {};

TEST_P(SnapTolerance, query_at_the_edge) {
  const ToleranceRow& row = GetParam();
  // The east rim of the yard's mesh (the island lies beyond x = 20).
  std::vector<glm::vec3> tris;
  nav->DebugTriangles(tris);
  float rim = -1e9f;
  for (const glm::vec3& v : tris)
    if (v.x < 20.0f) rim = std::max(rim, v.x);
  ASSERT_GT(rim, 9.0f);
  ASSERT_LT(rim, 10.0f);
  glm::vec3 onMesh;
  ASSERT_TRUE(nav->SamplePosition({rim - 1.0f, 0, -3}, onMesh));

  const glm::vec3 target = row.dx != 0 ? glm::vec3(rim + row.dx, onMesh.y + row.dy, -3)
                                       : glm::vec3(rim - 1.0f, onMesh.y + row.dy, -3);
  fb::NavPath path;
  EXPECT_EQ(ctx.Get<fb::NavAgent>("Other")->CalculatePath(target, path), row.reachable)
      << row.what << ": rim at x = " << rim << ", mesh height " << onMesh.y;
  if (row.reachable) {
    ASSERT_FALSE(path.corners.empty());
    EXPECT_LE(path.corners.back().x, rim + 1e-3f) << "the end snaps onto the mesh";
  }
}

INSTANTIATE_TEST_SUITE_P(Rim, SnapTolerance,
                         ::testing::Values(ToleranceRow{"just within sideways", 0.49f, 0, true},
                                           ToleranceRow{"just beyond sideways", 0.51f, 0, false},
                                           ToleranceRow{"just within above", 0, 1.59f, true},
                                           ToleranceRow{"just beyond above", 0, 1.61f, false},
                                           ToleranceRow{"just within below", 0, -1.59f, true},
                                           ToleranceRow{"just beyond below", 0, -1.61f, false}),
                         [](const ::testing::TestParamInfo<ToleranceRow>& i) {
                           return fbtest::RowName(i.param.what, i.index);
                         });

// Inputs that must fail cleanly, as the target or as the agent's own position.
struct BadInputRow {
  const char* what;
  glm::vec3 point;
};

class BadInput : public WalledYard, public ::testing::WithParamInterface<BadInputRow> {};

TEST_P(BadInput, fails_as_target_and_as_start) {
  const glm::vec3 p = GetParam().point;
  const uint64_t before = nav->searchCount();
  fb::NavPath path;
  path.corners.assign(2, glm::vec3(1.0f));
  EXPECT_FALSE(kid->CalculatePath(p, path)) << GetParam().what;
  EXPECT_TRUE(path.corners.empty());

  kid->transform().SetPosition(p);
  path.corners.assign(2, glm::vec3(1.0f));
  EXPECT_FALSE(kid->CalculatePath({5, 0, 0}, path)) << GetParam().what;
  EXPECT_TRUE(path.corners.empty());
  EXPECT_EQ(nav->searchCount(), before);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
INSTANTIATE_TEST_SUITE_P(Values, BadInput,
                         ::testing::Values(BadInputRow{"NaN x", {kNaN, 0, 0}},
                                           BadInputRow{"NaN y", {0, kNaN, 3}},
                                           BadInputRow{"NaN z", {-5, 0, kNaN}},
                                           BadInputRow{"infinite x", {kInf, 0, 0}},
                                           BadInputRow{"minus infinite z", {-5, 0, -kInf}},
                                           BadInputRow{"huge x", {1e30f, 0, 0}},
                                           BadInputRow{"huge negative z", {-5, 0, -3e38f}},
                                           BadInputRow{"far but finite", {-5, 0, 1e7f}},
                                           BadInputRow{"high above the ground", {-5, 50, 0}}),
                         [](const ::testing::TestParamInfo<BadInputRow>& i) {
                           return fbtest::RowName(i.param.what, i.index);
                         });

TEST_F(WalledYard, queries_into_one_path_leave_another_alone) {
  fb::NavPath path, probe;
  ASSERT_TRUE(kid->CalculatePath({5, 0, 0}, path));
  // The follower may overwrite a corner; later probes must not undo or disturb it.
  path.corners[1] += glm::vec3(0.1f, 0, 0);
  const std::vector<glm::vec3> kept = path.corners;

  ASSERT_TRUE(kid->CalculatePath({-5, 0, 3}, probe));
  EXPECT_EQ(path.corners, kept);
  EXPECT_FALSE(kid->CalculatePath({30, 0, 0}, probe));
  EXPECT_FALSE(kid->CalculatePath({0, 0, 15}, probe));
  EXPECT_EQ(path.corners, kept);
  ASSERT_TRUE(ctx.Get<fb::NavAgent>("Other")->CalculatePath({-5, 0, 3}, probe));
  EXPECT_EQ(path.corners, kept);
  // Reading twice gives the same corners.
  EXPECT_EQ(path.corners, kept);
}

TEST_F(WalledYard, switched_off_agent_fails_until_switched_on) {
  fb::NavPath path;
  kid->SetEnabled(false);
  EXPECT_FALSE(kid->CalculatePath({-5, 0, 3}, path));
  EXPECT_TRUE(path.corners.empty());
  kid->SetEnabled(true);
  EXPECT_TRUE(kid->CalculatePath({-5, 0, 3}, path));
}

TEST_F(WalledYard, path_starts_where_the_agent_now_is) {
  kid->transform().SetPosition({-8, 0, -2});
  fb::NavPath path;
  ASSERT_TRUE(kid->CalculatePath({-8, 0, 2}, path));
  EXPECT_LT(FlatDistance(path.corners.front(), {-8, 0, -2}), 0.01f);
}

TEST_F(WalledYard, debug_triangles_cover_the_ground_outside_the_obstacles) {
  std::vector<glm::vec3> tris;
  nav->DebugTriangles(tris);
  ASSERT_FALSE(tris.empty());
  ASSERT_EQ(tris.size() % 3, 0u);
  float area = 0;
  for (size_t i = 0; i < tris.size(); i += 3) {
    const glm::vec3 c = (tris[i] + tris[i + 1] + tris[i + 2]) / 3.0f;
    EXPECT_FALSE(std::abs(c.x) < 0.5f && std::abs(c.z) < 6.0f)
        << "triangle inside the wall at " << c.x << ", " << c.z;
    EXPECT_NEAR(c.y, 0.0f, 0.25f);
    area += 0.5f * glm::length(glm::cross(tris[i + 1] - tris[i], tris[i + 2] - tris[i]));
  }
  // The two grounds less the eroded rims and the carved bodies.
  EXPECT_GT(area, 0.8f * (19.2f * 19.2f + 5.2f * 5.2f - 1.8f * 12.8f - 10.0f));
  EXPECT_LT(area, 20.0f * 20.0f + 6.0f * 6.0f);
}

}  // namespace

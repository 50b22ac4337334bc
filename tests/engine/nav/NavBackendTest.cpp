// The desktop build answers queries with Debian's Detour, the browser build with the
// @recast-navigation package: both must build the very same mesh from the same scene and
// settings. The figures below are the desktop's; the browser build runs this file under Node.
#include <gtest/gtest.h>

#include <vector>

#include "engine/nav/NavAgent.h"
#include "tests/engine/nav/NavTestScenes.h"

namespace {

// Loads the walled yard afresh for each test, since GoogleTest makes a new fixture object every
// time. A failed ASSERT in SetUp keeps the test body from running, so the tests use nav without
// checking it.
class YardMesh : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ctx.LoadFixture("engine/nav/fixtures/walled_yard.json"));
    nav = fbtest::NavOf(ctx);
    ASSERT_NE(nav, nullptr);
    ASSERT_TRUE(nav->hasMesh());
  }

  fbtest::SceneTestContext ctx;
  // Borrowed from the scene in ctx, so it must not outlive ctx.
  fb::NavMeshSystem* nav = nullptr;
};

TEST_F(YardMesh, same_polygons_islands_and_surface) {
  EXPECT_EQ(nav->polygonCount(), 19);
  EXPECT_EQ(nav->islandCount(), 2);
  std::vector<glm::vec3> tris;
  nav->DebugTriangles(tris);
  // Counts points, not triangles: at three corners each, 117 points make 39 triangles.
  EXPECT_EQ(tris.size(), 117u);
  glm::vec3 onMesh(0.0f);
  ASSERT_TRUE(nav->SamplePosition({0.9f, 0.3f, 2.0f}, onMesh))
      << "next to the wall, pushed out to its clearance";
  // The point is 0.1 too close to the wall: x moves from 0.9 to 1.0, z stays, and y drops from 0.3
  // to the mesh's height of 0.1.
  EXPECT_NEAR(onMesh.x, 1.0f, 1e-3f);
  EXPECT_NEAR(onMesh.y, 0.1f, 1e-3f);
  EXPECT_NEAR(onMesh.z, 2.0f, 1e-3f);
}

struct CornerRow {
  const char* what;
  glm::vec3 start, end;
  std::vector<glm::vec3> corners;
};

class YardCorners : public YardMesh, public ::testing::WithParamInterface<CornerRow> {};

TEST_P(YardCorners, same_corners) {
  const CornerRow& row = GetParam();
  fb::NavPath path;
  ASSERT_TRUE(nav->CalculatePath(row.start, row.end, path));
  // Stops here on a different count, because the loop below indexes both lists by the row's size.
  ASSERT_EQ(path.corners.size(), row.corners.size());
  for (size_t i = 0; i < row.corners.size(); ++i) {
    EXPECT_NEAR(path.corners[i].x, row.corners[i].x, 1e-3f) << "corner " << i;
    EXPECT_NEAR(path.corners[i].y, row.corners[i].y, 1e-3f) << "corner " << i;
    EXPECT_NEAR(path.corners[i].z, row.corners[i].z, 1e-3f) << "corner " << i;
  }
}

// Ends are given at y 0, but every expected corner lies at the mesh's height, 0.1. The list begins
// with the snapped start, not the given one: beside the turned box, x 4 becomes 3.6. Two corners,
// as on the island, mean a straight way.
INSTANTIATE_TEST_SUITE_P(
    Yard, YardCorners,
    ::testing::Values(
        CornerRow{
            "round the wall's end",
            {-5, 0, 0},
            {5, 0, 0},
            {{-5, 0.1f, 0}, {-1, 0.1f, 6.4f}, {0, 0.1f, 6.6f}, {0.8f, 0.1f, 6.6f}, {5, 0.1f, 0}}},
        CornerRow{"corner to corner",
                  {-8, 0, -8},
                  {8, 0, 8},
                  {{-8, 0.1f, -8}, {-1, 0.1f, 6.4f}, {0, 0.1f, 6.6f}, {8, 0.1f, 8}}},
        CornerRow{
            "round the tree",
            {-5, 0, 4},
            {-5, 0, 6.5f},
            {{-5, 0.1f, 4}, {-5.6f, 0.1f, 4}, {-6, 0.1f, 5}, {-6, 0.1f, 5.6f}, {-5, 0.1f, 6.5f}}},
        CornerRow{"from beside the turned box, round it",
                  {4, 0, 6},
                  {6.5f, 0, 6},
                  {{3.6f, 0.1f, 6},
                   {3.6f, 0.1f, 6.4f},
                   {4.6f, 0.1f, 7.4f},
                   {5.4f, 0.1f, 7.4f},
                   {6.5f, 0.1f, 6}}},
        CornerRow{"across the yard",
                  {-9, 0, 9},
                  {9, 0, -9},
                  {{-9, 0.1f, 9}, {0.8f, 0.1f, 6.6f}, {9, 0.1f, -9}}},
        CornerRow{"on the island", {31, 0, 1}, {29, 0, -1}, {{31, 0.1f, 1}, {29, 0.1f, -1}}}),
    [](const ::testing::TestParamInfo<CornerRow>& i) {
      // GoogleTest takes only letters, digits and underscores here, so the first row becomes
      // roundthewallsend_0.
      return fbtest::RowName(i.param.what, i.index);
    });

}  // namespace

// Point lookups and searches answered again from memory give what a fresh lookup gives: across a
// door that opens and closes, and after the mesh is rebuilt from changed objects.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/nav/NavMeshObstacle.h"
#include "engine/nav/NavMeshSystem.h"
#include "engine/nav/NavPath.h"
#include "tests/engine/nav/NavTestScenes.h"

namespace {

// Whether `p` snaps onto the door's own polygons (the doorway, z = 0), and where it lands.
bool OnTheDoorway(fb::NavMeshSystem& nav, const glm::vec3& p, glm::vec3& at) {
  return nav.SamplePosition(p, at) && std::abs(at.z) < 0.05f;
}

TEST(SnapMemo, a_door_that_opens_and_closes_changes_the_answer_each_time) {
  fbtest::SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadFixture("engine/nav/fixtures/door.json"));
  fb::NavMeshSystem* nav = fbtest::NavOf(ctx);
  ASSERT_TRUE(nav && nav->hasMesh());
  auto* door = ctx.Get<fb::NavMeshObstacle>("Door");
  ASSERT_NE(door, nullptr);
  const glm::vec3 doorway(0, 0, 0), south(0, 0, -3);
  glm::vec3 at, closedAt;
  const bool closedFound = nav->SamplePosition(doorway, closedAt);
  EXPECT_FALSE(OnTheDoorway(*nav, doorway, at)) << "a closed door's polygons are not snapped to";
  const int southIsland = nav->IslandAt(south);
  for (int round = 0; round < 2; ++round) {
    door->SetEnabled(false);  // open
    EXPECT_TRUE(OnTheDoorway(*nav, doorway, at)) << "round " << round;
    EXPECT_EQ(nav->IslandAt(doorway), southIsland);
    door->SetEnabled(true);  // closed
    glm::vec3 again;
    ASSERT_EQ(nav->SamplePosition(doorway, again), closedFound) << "round " << round;
    if (closedFound) {
      EXPECT_EQ(again, closedAt);
    }
  }
}

TEST(SnapMemo, a_rebuilt_mesh_is_asked_afresh) {
  fbtest::SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadFixture("engine/nav/fixtures/walled_yard.json"));
  fb::NavMeshSystem* nav = fbtest::NavOf(ctx);
  ASSERT_TRUE(nav && nav->hasMesh());
  const glm::vec3 inTheWall(0, 0, 0);
  glm::vec3 at;
  ASSERT_FALSE(nav->SamplePosition(inTheWall, at));
  ASSERT_EQ(nav->IslandAt(inTheWall), -1);
  ctx.Find("Wall")->SetActive(false);
  ASSERT_TRUE(nav->Build(ctx.scene()));
  EXPECT_TRUE(nav->SamplePosition(inTheWall, at)) << "the wall's ground is open now";
  EXPECT_GE(nav->IslandAt(inTheWall), 0);
}

// Round the wall's end and back: asked again, the same corners without a second search; once
// the wall is gone and the mesh rebuilt, the straight way.
TEST(PathMemo, a_search_asked_again_is_answered_alike_until_the_mesh_changes) {
  fbtest::SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadFixture("engine/nav/fixtures/walled_yard.json"));
  fb::NavMeshSystem* nav = fbtest::NavOf(ctx);
  ASSERT_TRUE(nav && nav->hasMesh());
  const glm::vec3 west(-3, 0, 1), east(3, 0, 1);
  fb::NavPath first, again;
  ASSERT_TRUE(nav->CalculatePath(west, east, first));
  ASSERT_GT(first.corners.size(), 2u) << "the way leads round the wall";
  const uint64_t searches = nav->searchCount();
  ASSERT_TRUE(nav->CalculatePath(west, east, again));
  EXPECT_EQ(again.corners, first.corners);
  EXPECT_EQ(nav->searchCount(), searches) << "answered from memory";
  // Eight other searches push it out; it is searched again, with the same answer.
  for (int i = 0; i < 8; ++i) {
    fb::NavPath other;
    ASSERT_TRUE(
        nav->CalculatePath(west, east + glm::vec3(0, 0, 0.5f * static_cast<float>(i + 1)), other));
  }
  const uint64_t before = nav->searchCount();
  ASSERT_TRUE(nav->CalculatePath(west, east, again));
  EXPECT_EQ(nav->searchCount(), before + 1);
  EXPECT_EQ(again.corners, first.corners);

  ctx.Find("Wall")->SetActive(false);
  ASSERT_TRUE(nav->Build(ctx.scene()));
  ASSERT_TRUE(nav->CalculatePath(west, east, again));
  EXPECT_EQ(again.corners.size(), 2u) << "the wall is gone: straight across";
}

// Through the doorway while it is open, refused while closed, and the same way once open again.
TEST(PathMemo, a_door_closed_between_two_searches_is_not_walked_through) {
  fbtest::SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadFixture("engine/nav/fixtures/door.json"));
  fb::NavMeshSystem* nav = fbtest::NavOf(ctx);
  ASSERT_TRUE(nav && nav->hasMesh());
  auto* door = ctx.Get<fb::NavMeshObstacle>("Door");
  ASSERT_NE(door, nullptr);
  const glm::vec3 south(0, 0, -3), north(0, 0, 3);
  fb::NavPath open, path;
  door->SetEnabled(false);
  ASSERT_TRUE(nav->CalculatePath(south, north, open));
  door->SetEnabled(true);
  EXPECT_FALSE(nav->CalculatePath(south, north, path));
  EXPECT_TRUE(path.corners.empty());
  door->SetEnabled(false);
  ASSERT_TRUE(nav->CalculatePath(south, north, path));
  EXPECT_EQ(path.corners, open.corners);
}

// Where the path crosses the wall's line (z = 0), as x; NaN when it does not.
float CrossingX(const fb::NavPath& path) {
  for (size_t i = 1; i < path.corners.size(); ++i) {
    const glm::vec3 a = path.corners[i - 1], b = path.corners[i];
    if ((a.z < 0) != (b.z < 0)) return a.x + (b.x - a.x) * (0 - a.z) / (b.z - a.z);
  }
  return NAN;
}

// A wall with a door and, further along, a gap: closing the door leaves both sides one island,
// so the search itself must see the door closed. The same question asked again gets the way
// round through the gap, not the remembered way through the door; open again, the door's way.
TEST(PathMemo, a_door_closed_since_a_search_is_not_walked_through_when_there_is_another_way) {
  fbtest::SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadFixture("engine/nav/fixtures/door_and_gap.json"));
  fb::NavMeshSystem* nav = fbtest::NavOf(ctx);
  ASSERT_TRUE(nav && nav->hasMesh());
  auto* door = ctx.Get<fb::NavMeshObstacle>("Door");
  ASSERT_NE(door, nullptr);
  const glm::vec3 south(0, 0, -3), north(0, 0, 3);
  fb::NavPath open, closed, again;
  door->SetEnabled(false);
  ASSERT_TRUE(nav->CalculatePath(south, north, open));
  EXPECT_LT(std::abs(CrossingX(open)), 1.2f) << "through the open door";
  door->SetEnabled(true);
  EXPECT_EQ(nav->IslandAt(south), nav->IslandAt(north)) << "the gap joins the sides";
  ASSERT_TRUE(nav->CalculatePath(south, north, closed));
  EXPECT_GT(CrossingX(closed), 4.0f) << "round through the gap, not through the closed door";
  door->SetEnabled(false);
  ASSERT_TRUE(nav->CalculatePath(south, north, again));
  EXPECT_EQ(again.corners, open.corners);
}

}  // namespace

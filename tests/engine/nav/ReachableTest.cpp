// IsReachable answers exactly what a full path query would, without the search: on the walled
// yard (a wall, obstacles, an island apart) and across a door, closed and open.
#include <string>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/nav/NavAgent.h"
#include "engine/nav/NavMeshObstacle.h"
#include "engine/nav/NavMeshSystem.h"
#include "tests/engine/nav/NavTestScenes.h"
#include "tests/support/ParamName.h"

namespace {

struct ReachRow {
  const char* name;
  // File name without folder or extension; the test adds both.
  const char* fixture;
  glm::vec3 from, to;
  bool doorOpen;  // door.json only
  bool reachable;
};

class Reachable : public ::testing::TestWithParam<ReachRow> {};

// An end that snaps to no mesh makes the row unreachable, whether it is the start or the target.
// In just_beyond_the_snap the target is 2 units straight above the start, so height alone decides.
// The last row stays south of the door, showing that a closed door blocks only the ways through
// it.
INSTANTIATE_TEST_SUITE_P(
    Rows, Reachable,
    ::testing::Values(
        ReachRow{"round_the_wall", "walled_yard", {-5, 0, 0}, {5, 0, 0}, false, true},
        ReachRow{"same_side", "walled_yard", {-5, 0, 0}, {-5, 0, -2}, false, true},
        ReachRow{"onto_the_island", "walled_yard", {-5, 0, 0}, {30, 0, 0}, false, false},
        ReachRow{"inside_the_wall", "walled_yard", {-5, 0, 0}, {0, 0, 0}, false, false},
        ReachRow{"off_the_mesh", "walled_yard", {-5, 0, 0}, {60, 0, 60}, false, false},
        ReachRow{"just_beyond_the_snap", "walled_yard", {-5, 0, 0}, {-5, 2.0f, 0}, false, false},
        ReachRow{"from_off_the_mesh", "walled_yard", {60, 0, 0}, {5, 0, 0}, false, false},
        ReachRow{"through_a_closed_door", "door", {0, 0, -3}, {0, 0, 3}, false, false},
        ReachRow{"through_an_open_door", "door", {0, 0, -3}, {0, 0, 3}, true, true},
        ReachRow{"this_side_of_a_closed_door", "door", {0, 0, -3}, {2, 0, -4}, false, true}),
    fbtest::ParamName());

TEST_P(Reachable, agrees_with_a_full_query) {
  const ReachRow& row = GetParam();
  fbtest::SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadFixture(std::string("engine/nav/fixtures/") + row.fixture + ".json"));
  fb::NavMeshSystem* nav = fbtest::NavOf(ctx);
  ASSERT_TRUE(nav && nav->hasMesh());
  // A null door is skipped, so the same body serves a fixture without one. Switching the obstacle
  // off is what opens the doorway.
  if (auto* door = ctx.Get<fb::NavMeshObstacle>("Door"); door && row.doorOpen)
    door->SetEnabled(false);
  fb::NavPath path;
  const bool queried = nav->CalculatePath(row.from, row.to, path);
  // Read after the full query and before IsReachable, so that a later difference can come only
  // from IsReachable.
  const uint64_t searches = nav->searchCount();
  EXPECT_EQ(nav->IsReachable(row.from, row.to), row.reachable);
  EXPECT_EQ(queried, row.reachable) << "the full query disagrees with the row";
  EXPECT_EQ(nav->searchCount(), searches) << "no search was run";
}

// The agent's form starts at its own position, and a switched-off agent reaches nothing.
TEST(ReachableAgent, from_its_position_and_not_when_off) {
  fbtest::SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadFixture("engine/nav/fixtures/walled_yard.json"));
  auto* kid = ctx.Get<fb::NavAgent>("Kid");
  ASSERT_NE(kid, nullptr);
  EXPECT_TRUE(kid->IsReachable({5, 0, 3}));
  EXPECT_FALSE(kid->IsReachable({30, 0, 0}));
  // The same target was reachable a moment ago, so the refusal below comes from the switch alone.
  kid->SetEnabled(false);
  EXPECT_FALSE(kid->IsReachable({5, 0, 3}));
}

}  // namespace

// A door in the navigation mesh: a wall across the ground with one gap, the gap filled by a
// door whose collider hangs below its NavMeshObstacle. Paths from the south side to the north
// side exist only while the door is open.
#include "engine/nav/NavMeshObstacle.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/core/GameObject.h"
#include "engine/nav/NavAgent.h"
#include "engine/runtime/SceneManager.h"
#include "tests/engine/nav/NavTestScenes.h"

namespace {

struct Door {
  Door() {
    ok = ctx.LoadFixture("engine/nav/fixtures/door.json");
    if (!ok) return;
    nav = fbtest::NavOf(ctx);
    agent = ctx.Get<fb::NavAgent>("South");
    door = ctx.Get<fb::NavMeshObstacle>("Door");
  }
  bool Through() {
    fb::NavPath path;
    return agent->CalculatePath(ctx.Find("North")->transform().position(), path);
  }
  fbtest::SceneTestContext ctx;
  bool ok = false;
  fb::NavMeshSystem* nav = nullptr;
  fb::NavAgent* agent = nullptr;
  fb::NavMeshObstacle* door = nullptr;
};

TEST(NavMeshObstacle, closed_door_splits_the_mesh_and_opening_joins_it) {
  Door d;
  ASSERT_TRUE(d.ok);
  ASSERT_TRUE(d.nav->hasMesh());
  EXPECT_TRUE(d.nav->ObstacleClosed(*d.door));
  EXPECT_FALSE(d.Through()) << "a closed door lets no path through";
  const glm::vec3 south = d.ctx.Find("South")->transform().position();
  const glm::vec3 north = d.ctx.Find("North")->transform().position();
  EXPECT_NE(d.nav->IslandAt(south), d.nav->IslandAt(north));
  // No point of the closed doorway is usable: a point in it snaps to one side, an agent's
  // radius clear of the door.
  glm::vec3 snapped(0.0f);
  ASSERT_TRUE(d.nav->SamplePosition(glm::vec3(0, 0, 0), snapped));
  EXPECT_GE(std::abs(snapped.z), 0.3f) << snapped.z;

  d.door->SetEnabled(false);
  EXPECT_FALSE(d.nav->ObstacleClosed(*d.door));
  fb::NavPath path;
  ASSERT_TRUE(d.agent->CalculatePath(north, path)) << "the open door is the way through";
  EXPECT_EQ(d.nav->IslandAt(south), d.nav->IslandAt(north));
  // The way leads through the gap, not round the ends of the wall.
  for (const glm::vec3& c : path.corners) EXPECT_LT(std::abs(c.x), 1.2f) << c.x << ", " << c.z;

  d.door->SetEnabled(true);
  EXPECT_FALSE(d.Through()) << "switched on again, the door closes again";
}

// Ways of opening the door, each of which must join the two sides.
struct OpenRow {
  const char* how;
  std::function<void(Door&)> open;
};

class OpeningTheDoor : public ::testing::TestWithParam<OpenRow> {};

TEST_P(OpeningTheDoor, joins_the_sides) {
  Door d;
  ASSERT_TRUE(d.ok);
  ASSERT_FALSE(d.Through());
  GetParam().open(d);
  EXPECT_TRUE(d.Through());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, OpeningTheDoor,
    ::testing::Values(OpenRow{"component switched off", [](Door& d) { d.door->SetEnabled(false); }},
                      OpenRow{"object deactivated",
                              [](Door& d) { d.ctx.Find("Door")->SetActive(false); }},
                      OpenRow{"door destroyed",
                              [](Door& d) {
                                fb::Destroy(d.ctx.Find("Door"));
                                d.ctx.Step(1);
                              }}),
    [](const ::testing::TestParamInfo<OpenRow>& i) {
      return fbtest::RowName(i.param.how, i.index);
    });

TEST(NavMeshObstacle, door_switched_off_in_the_file_starts_open) {
  fbtest::SceneTestContext ctx;
  std::string text = R"({"objects": [
    {"id": "g", "name": "Ground", "position": [0, -0.5, 0],
     "components": [{"type": "BoxCollider", "size": [12, 1, 12]}, {"type": "NavMeshSurface"}]},
    {"id": "wl", "name": "WallL", "position": [-3.6, 1, 0], "components": [{"type": "BoxCollider", "size": [4.8, 2, 0.4]}]},
    {"id": "wr", "name": "WallR", "position": [3.6, 1, 0], "components": [{"type": "BoxCollider", "size": [4.8, 2, 0.4]}]},
    {"id": "door", "name": "Door", "components": [{"type": "NavMeshObstacle", "enabled": false},
      {"type": "BoxCollider", "size": [2.4, 2, 0.15], "center": [0, 1, 0]}]},
    {"id": "a", "name": "South", "position": [0, 0, -3], "components": [{"type": "NavAgent"}]}]})";
  ASSERT_TRUE(ctx.LoadText(text));
  fb::NavPath path;
  EXPECT_TRUE(ctx.Get<fb::NavAgent>("South")->CalculatePath(glm::vec3(0, 0, 3), path));
  ctx.Get<fb::NavMeshObstacle>("Door")->SetEnabled(true);
  EXPECT_FALSE(ctx.Get<fb::NavAgent>("South")->CalculatePath(glm::vec3(0, 0, 3), path));
}

}  // namespace

namespace {

// A match opens its gates; the next match on the same map must find them shut again, whether
// the mesh is built anew or a kept one is taken for the new load.
class ReloadedDoors : public ::testing::TestWithParam<int> {
 protected:
  void TearDown() override { fb::NavMeshSystem::KeepBuiltMeshes(0); }
};

TEST_P(ReloadedDoors, start_closed) {
  fb::NavMeshSystem::KeepBuiltMeshes(GetParam());
  {
    Door first;
    ASSERT_TRUE(first.ok);
    first.door->SetEnabled(false);
    ASSERT_TRUE(first.Through());
  }
  Door second;
  ASSERT_TRUE(second.ok);
  EXPECT_TRUE(second.nav->ObstacleClosed(*second.door));
  EXPECT_FALSE(second.Through());
  second.door->SetEnabled(false);
  EXPECT_TRUE(second.Through()) << "and open again when switched off";
}

INSTANTIATE_TEST_SUITE_P(MeshesKept, ReloadedDoors, ::testing::Values(0, 2),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return "kept" + std::to_string(i.param);
                         });

}  // namespace

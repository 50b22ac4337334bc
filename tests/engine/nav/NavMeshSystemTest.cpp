/*
 * Follows the navmesh block of a scene from its JSON text to the built mesh. Bad settings must
 * make the loader refuse the scene, while good ones reach the navigation system with defaults for
 * the rest. A grid that is too large, or a scene without ground, still loads, and path queries
 * then fail instead. GroundScene writes the small scenes for the settings and the grid limit; the
 * last test switches between fixture files through SceneManager to show that each load gets its
 * own mesh and search count.
 */
#include "engine/nav/NavMeshSystem.h"

#include <gtest/gtest.h>

#include "engine/nav/NavAgent.h"
#include "engine/runtime/SceneManager.h"
#include "engine/serial/SceneLoader.h"
#include "tests/engine/nav/NavTestScenes.h"

namespace {

// Splices settings in as raw JSON, so it must be a whole object with its braces. The ground box is
// 1 thick and centred at y -0.5, which puts its top at y 0.
std::string GroundScene(const std::string& settings, float groundSize = 10) {
  const std::string s = std::to_string(groundSize);
  return R"({"navmesh": )" + settings + R"(, "objects": [
    {"id": "g", "name": "Ground", "position": [0, -0.5, 0],
     "components": [{"type": "BoxCollider", "size": [)" +
         s + ", 1, " + s + R"(]}, {"type": "NavMeshSurface"}]},
    {"id": "a", "name": "Agent", "components": [{"type": "NavAgent"}]}]})";
}

// Settings the scene loader must refuse, with the reason naming the setting.
struct SettingsRow {
  const char* block;
  const char* mentions;
};

class BadSettings : public ::testing::TestWithParam<SettingsRow> {};

TEST_P(BadSettings, scene_is_rejected_before_any_object) {
  fbtest::RegisterAll();
  fb::LoadResult r = fb::SceneLoader::LoadText(GroundScene(GetParam().block), "Bad.json", "Bad");
  ASSERT_FALSE(r) << GetParam().block;
  // The error path stops at the block; which setting is at fault shows only in the reason.
  EXPECT_EQ(r.error.path, "navmesh");
  EXPECT_NE(r.error.reason.find(GetParam().mentions), std::string::npos) << r.error.reason;
}

// Besides values out of range, the rows cover a number given as text, a null and a key in the
// wrong case. 0.001 is refused as a cell size here, yet 0.01 passes the loader in the grid test
// below.
INSTANTIATE_TEST_SUITE_P(Navmesh, BadSettings,
                         ::testing::Values(SettingsRow{R"({"cellSize": 0})", "cellSize"},
                                           SettingsRow{R"({"cellSize": -0.2})", "cellSize"},
                                           SettingsRow{R"({"cellSize": 0.001})", "cellSize"},
                                           SettingsRow{R"({"cellSize": 1e9})", "cellSize"},
                                           SettingsRow{R"({"cellHeight": 0})", "cellHeight"},
                                           SettingsRow{R"({"agentHeight": 0})", "agentHeight"},
                                           SettingsRow{R"({"agentRadius": -1})", "agentRadius"},
                                           SettingsRow{R"({"agentClimb": -0.1})", "agentClimb"},
                                           SettingsRow{R"({"maxSlope": 90})", "maxSlope"},
                                           SettingsRow{R"({"tolerance": 0})", "tolerance"},
                                           SettingsRow{R"({"verticalTolerance": -1})",
                                                       "verticalTolerance"},
                                           SettingsRow{R"({"cellSize": "0.2"})", "cellSize"},
                                           SettingsRow{R"({"cellSize": null})", "cellSize"},
                                           SettingsRow{R"({"cellsize": 0.2})", "cellsize"}),
                         [](const ::testing::TestParamInfo<SettingsRow>& i) {
                           return fbtest::RowName(i.param.mentions, i.index);
                         });

TEST(NavMeshSettings, given_values_are_used_and_others_keep_their_defaults) {
  fbtest::SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadText(GroundScene(R"({"cellSize": 0.25, "tolerance": 0.75})")));
  const fb::NavMeshSettings& s = fbtest::NavOf(ctx)->settings();
  EXPECT_FLOAT_EQ(s.cellSize, 0.25f);
  EXPECT_FLOAT_EQ(s.tolerance, 0.75f);
  EXPECT_FLOAT_EQ(s.agentRadius, 0.3f);
  EXPECT_FLOAT_EQ(s.agentHeight, 1.6f);
  EXPECT_TRUE(fbtest::NavOf(ctx)->hasMesh());
}

TEST(NavMeshBuild, grid_beyond_the_limit_logs_an_error_and_every_query_fails) {
  fbtest::SceneTestContext ctx;
  // 500 units at 0.01 is 50000 cells a side.
  ASSERT_TRUE(ctx.LoadText(GroundScene(R"({"cellSize": 0.01})", 500)));
  // The load itself succeeded: too large a grid costs the scene its mesh but does not make the
  // loader refuse it.
  EXPECT_FALSE(fbtest::NavOf(ctx)->hasMesh());
  EXPECT_EQ(ctx.log->CountPrefix("NavMesh: the ground spans"), 1u);
  fb::NavPath path;
  EXPECT_FALSE(ctx.Get<fb::NavAgent>("Agent")->CalculatePath({1, 0, 1}, path));
}

TEST(NavMeshBuild, scene_without_ground_has_no_mesh_and_says_nothing) {
  fbtest::SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadText(
      R"({"objects": [{"id": "a", "name": "Agent", "components": [{"type": "NavAgent"}]},
    {"id": "w", "name": "Wall", "components": [{"type": "BoxCollider"}]}]})"));
  // The wall has a collider but no NavMeshSurface, and a collider alone does not make ground.
  EXPECT_FALSE(fbtest::NavOf(ctx)->hasMesh());
  EXPECT_TRUE(ctx.log->lines.empty());
  fb::NavPath path;
  EXPECT_FALSE(ctx.Get<fb::NavAgent>("Agent")->CalculatePath({0, 0, 0}, path));
}

TEST(NavMeshBuild, reload_builds_the_mesh_of_the_new_scene) {
  fbtest::SceneTestContext ctx;
  const std::string oldDir = fb::SceneManager::sceneDirectory();
  fb::SceneManager::SetSceneDirectory(fbtest::TestPath("engine/nav/fixtures"));
  // Looks the agent up on every call, because each load brings a new scene with its own objects. A
  // missing agent or path gives -1, which fails every check below.
  auto cornersTo = [&](const glm::vec3& target) {
    fb::NavPath path;
    fb::NavAgent* kid = ctx.Get<fb::NavAgent>("Kid");
    return kid && kid->CalculatePath(target, path) ? static_cast<int>(path.corners.size()) : -1;
  };

  ASSERT_TRUE(fb::SceneManager::Load("walled_yard"));
  ctx.Step();
  EXPECT_GE(cornersTo({5, 0, 0}), 3) << "the wall is in the way";

  ASSERT_TRUE(fb::SceneManager::Load("open_yard"));
  ctx.Step();
  EXPECT_EQ(cornersTo({5, 0, 0}), 2) << "the reloaded scene has no wall";

  ASSERT_TRUE(fb::SceneManager::Load("walled_yard"));
  ctx.Step();
  EXPECT_GE(cornersTo({5, 0, 0}), 3);
  // Three paths were asked for in this test, one per load; a count of 1 shows that counting starts
  // over with each scene.
  EXPECT_EQ(fbtest::NavOf(ctx)->searchCount(), 1u) << "each scene has its own query";
  fb::SceneManager::SetSceneDirectory(oldDir);
}

}  // namespace

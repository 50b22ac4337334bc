// Meshes kept across scenes: the same scene loaded again takes the kept mesh and answers as a
// fresh build does; other geometry or settings build anew; a mesh a live scene queries is never
// handed to a second one, and each scene keeps its own doors.
#include <string>

#include <gtest/gtest.h>

#include "engine/nav/NavMeshObstacle.h"
#include "engine/nav/NavMeshSystem.h"
#include "engine/runtime/SceneManager.h"
#include "engine/serial/SceneLoader.h"
#include "tests/engine/nav/NavTestScenes.h"

namespace {

using fb::NavMeshSystem;

class KeptMesh : public ::testing::Test {
 protected:
  KeptMesh() { NavMeshSystem::KeepBuiltMeshes(2); }
  ~KeptMesh() override { NavMeshSystem::KeepBuiltMeshes(0); }

  // Loads a fixture as the active scene; its mesh.
  NavMeshSystem* Load(const std::string& fixture) {
    if (!ctx.LoadFixture("engine/nav/fixtures/" + fixture + ".json")) return nullptr;
    return fbtest::NavOf(ctx);
  }
  static std::vector<glm::vec3> Corners(NavMeshSystem& nav, glm::vec3 from, glm::vec3 to) {
    fb::NavPath path;
    EXPECT_TRUE(nav.CalculatePath(from, to, path));
    return path.corners;
  }
  fbtest::SceneTestContext ctx;
};

TEST_F(KeptMesh, the_same_scene_again_takes_the_kept_mesh) {
  NavMeshSystem* first = Load("walled_yard");
  ASSERT_TRUE(first && first->hasMesh());
  const void* mesh = first->meshId();
  const auto corners = Corners(*first, {-5, 0, 0}, {5, 0, 3});
  const int islands = first->islandCount();

  NavMeshSystem* again = Load("walled_yard");  // the first scene is unloaded before the build
  ASSERT_TRUE(again && again->hasMesh());
  EXPECT_EQ(again->meshId(), mesh) << "Recast ran again";
  EXPECT_EQ(Corners(*again, {-5, 0, 0}, {5, 0, 3}), corners);
  EXPECT_EQ(again->islandCount(), islands);

  NavMeshSystem::KeepBuiltMeshes(0);  // nothing kept: a fresh build, the same answers
  NavMeshSystem* fresh = Load("walled_yard");
  ASSERT_TRUE(fresh && fresh->hasMesh());
  EXPECT_EQ(Corners(*fresh, {-5, 0, 0}, {5, 0, 3}), corners);
}

TEST_F(KeptMesh, other_geometry_or_settings_build_anew) {
  NavMeshSystem* yard = Load("walled_yard");
  ASSERT_TRUE(yard && yard->hasMesh());
  const void* yardMesh = yard->meshId();
  NavMeshSystem* open = Load("open_yard");
  ASSERT_TRUE(open && open->hasMesh());
  EXPECT_NE(open->meshId(), yardMesh);
  EXPECT_NE(open->polygonCount(), 0);

  // The same objects with a wider agent: another mesh.
  fb::LoadResult r =
      fb::SceneLoader::LoadFile(fbtest::TestPath("engine/nav/fixtures/walled_yard.json"));
  ASSERT_TRUE(r);
  fb::SceneManager::Unload();
  NavMeshSystem* nav = r.scene->GetSystem<NavMeshSystem>();
  ASSERT_NE(nav, nullptr);
  fb::NavMeshSettings wide = nav->settings();
  wide.agentRadius = 0.6f;
  nav->SetSettings(wide);
  ASSERT_TRUE(nav->Build(*r.scene));
  EXPECT_NE(nav->meshId(), yardMesh);
  fb::SceneManager::SetActive(std::move(r.scene));
}

// Two scenes of one map alive at once: the second builds its own mesh, so its doors (open:
// it never went live) leave the first scene's closed door closed.
TEST_F(KeptMesh, a_live_scene_keeps_its_mesh_and_its_doors) {
  NavMeshSystem* live = Load("door");
  ASSERT_TRUE(live && live->hasMesh());
  fb::LoadResult r = fb::SceneLoader::LoadFile(fbtest::TestPath("engine/nav/fixtures/door.json"));
  ASSERT_TRUE(r);
  NavMeshSystem* other = r.scene->GetSystem<NavMeshSystem>();
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(other->Build(*r.scene));
  EXPECT_NE(other->meshId(), live->meshId());
  fb::NavPath path;
  EXPECT_TRUE(other->CalculatePath({0, 0, -3}, {0, 0, 3}, path))
      << "the scene that never went live has its door open";
  EXPECT_FALSE(live->CalculatePath({0, 0, -3}, {0, 0, 3}, path))
      << "the live scene's door is still shut";
}

}  // namespace

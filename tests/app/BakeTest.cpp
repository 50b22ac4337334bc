// `fusebox bake` and the map's baked navigation mesh the build makes with it: the shipped map
// loads its mesh from the baked file, the same mesh a build gives; the command writes that same
// file again; bad command lines and scenes are refused with one message.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/nav/NavMeshSystem.h"
#include "engine/runtime/SceneManager.h"
#include "tests/support/SceneTestContext.h"
#include "tests/support/Shell.h"

namespace {

using fb::NavMeshSystem;

// Built from the directory NavMeshSystem itself reports, so the tests look at the same place as
// the loader.
std::string MapBakedFile() { return NavMeshSystem::bakedDirectory() + "/Game2.navmesh"; }

// The mesh's triangles and a spread of path answers over the map.
std::vector<glm::vec3> MeshAndPaths(NavMeshSystem& nav) {
  // Flattens everything into one list, so that a single comparison covers triangles, reachability,
  // islands and corners.
  std::vector<glm::vec3> out;
  nav.DebugTriangles(out);
  const glm::vec3 points[] = {
      {0, 0, -7.5f}, {15, 0, 15}, {-15, 0, 12}, {12, 0, -16}, {-17, 0, -17}};
  // Pairs every point with every point, itself included and in both directions: 5 x 5 = 25
  // queries.
  for (const glm::vec3& a : points)
    for (const glm::vec3& b : points) {
      fb::NavPath path;
      // Each query leaves this record even when no path is found, so a lost path shows up as a
      // difference. A found path to island 2 gives (1, 2, 0), followed by its corners.
      out.emplace_back(nav.CalculatePath(a, b, path) ? 1.0f : 0.0f, nav.IslandAt(b), 0.0f);
      out.insert(out.end(), path.corners.begin(), path.corners.end());
    }
  return out;
}

TEST(Bake, the_map_loads_the_mesh_the_build_baked_for_it) {
  fbtest::SceneTestContext ctx;
  const std::string oldScenes = fb::SceneManager::sceneDirectory();
  fb::SceneManager::SetSceneDirectory(std::string(FUSEBOX_ASSET_DIR) + "/scenes");
  const bool loaded = static_cast<bool>(fb::SceneManager::LoadImmediately("Game2"));
  // The scene directory is shared by the whole process. It is put back before the assertion,
  // because a failed ASSERT returns at once and would leave later tests with the changed
  // directory.
  fb::SceneManager::SetSceneDirectory(oldScenes);
  ASSERT_TRUE(loaded);
  NavMeshSystem* nav = ctx.scene().GetSystem<NavMeshSystem>();
  ASSERT_TRUE(nav);
  // Without this check the test could compare one fresh build with another and still pass.
  EXPECT_EQ(nav->meshSource(), NavMeshSystem::MeshSource::kBaked)
      << MapBakedFile() << " was not taken; the build makes it (target baked_navmeshes)";
  // Copied now, because Build below works on this same system and replaces what it reports.
  const int polygons = nav->polygonCount(), islands = nav->islandCount();
  const std::vector<glm::vec3> baked = MeshAndPaths(*nav);
  ASSERT_TRUE(nav->Build(ctx.scene()));
  EXPECT_EQ(nav->meshSource(), NavMeshSystem::MeshSource::kBuilt);
  EXPECT_EQ(nav->polygonCount(), polygons);
  EXPECT_EQ(nav->islandCount(), islands);
  // Exact equality, with no tolerance for rounding. EXPECT_TRUE also keeps a failure from printing
  // both long lists.
  EXPECT_TRUE(MeshAndPaths(*nav) == baked);
  EXPECT_TRUE(ctx.log->lines.empty());
}

TEST(Bake, the_command_writes_the_file_the_build_ships) {
  // The process id keeps test processes that run at the same time from writing to one file.
  const std::string out = (std::filesystem::temp_directory_path() /
                           ("fusebox-bake-" + std::to_string(::getpid()) + ".navmesh"))
                              .string();
  fbtest::ShellResult r =
      fbtest::Shell(std::string(FUSEBOX_BIN) + " bake --scene Game2 --out " + fbtest::Quote(out));
  ASSERT_EQ(r.code, 0) << r.out;
  const std::string written = fbtest::ReadFile(out);
  // The bytes are already in memory, so the file can go before the checks that may fail.
  std::filesystem::remove(out);
  // The first 8 characters are the file's signature. An empty or shorter result fails here, so two
  // empty reads cannot pass as equal files.
  EXPECT_EQ(written.compare(0, 8, "FBNAVMSH"), 0);
  EXPECT_TRUE(written == fbtest::ReadFile(MapBakedFile())) << "the bake is not repeatable";
}

// One refused command line: what names the test, args follows the word bake, code is the exit
// status, and said is a part of the message.
struct BakeCase {
  const char* what;
  const char* args;
  int code;
  const char* said;
};

class BakeRefuses : public ::testing::TestWithParam<BakeCase> {};

TEST_P(BakeRefuses, with_one_message) {
  fbtest::ShellResult r = fbtest::Shell(std::string(FUSEBOX_BIN) + " bake " + GetParam().args);
  EXPECT_EQ(r.code, GetParam().code) << r.out;
  EXPECT_NE(r.out.find(GetParam().said), std::string::npos) << r.out;
  // Counting line ends proves that there is one message: a second line would give 2, and a missing
  // final line end 0.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
}

// Code 2 stands for a malformed command line; code 1 for a well-formed one whose scene or output
// file cannot be used. The last case relies on /nonexistent-dir being absent.
const BakeCase kBakeCases[] = {
    {"no out", "--scene Game2", 2, "bake needs --out FILE"},
    {"out without a value", "--scene Game2 --out", 2, "--out needs a value"},
    {"unknown scene", "--scene NoSuchMap --out /tmp/x.navmesh", 1, "cannot open the file"},
    {"not a scene name", "--scene ../etc --out /tmp/x.navmesh", 1, "plain name"},
    {"unwritable out", "--scene Game2 --out /nonexistent-dir/x.navmesh", 1, "cannot write"},
};

INSTANTIATE_TEST_SUITE_P(Cases, BakeRefuses, ::testing::ValuesIn(kBakeCases),
                         [](const ::testing::TestParamInfo<BakeCase>& info) {
                           // GoogleTest accepts no spaces in these names, so only letters and
                           // digits stay: "no out" becomes "noout". Two cases must not shrink to
                           // the same name.
                           std::string n;
                           // The cast matters because isalnum is undefined for negative char
                           // values.
                           for (const char* c = info.param.what; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) n += *c;
                           return n;
                         });

}  // namespace

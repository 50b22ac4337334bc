// Baked navigation meshes: a scene loaded with its baked file gets the mesh a build gives (same
// polygons, islands and path answers); a file that is stale (the geometry moved, another
// scene's, other settings) or damaged (a flipped byte, cut off, not a baked file at all) is
// said once as a warning and the mesh is built; no file is silent.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/nav/NavMeshBake.h"
#include "engine/nav/NavMeshObstacle.h"
#include "engine/nav/NavMeshSystem.h"
#include "engine/runtime/SceneManager.h"
#include "engine/serial/FileText.h"
#include "engine/serial/SceneLoader.h"
#include "tests/engine/nav/NavTestScenes.h"

namespace {

using fb::NavMeshSystem;
using Source = NavMeshSystem::MeshSource;

// Reads at most 1 MiB (1u << 20). A failed read is recorded with EXPECT because gtest's ASSERT
// macros need a void function, so the caller still gets a string back.
std::string FixtureText(const std::string& name) {
  std::string text, reason;
  EXPECT_TRUE(fb::ReadTextFile(fbtest::TestPath("engine/nav/fixtures/" + name + ".json"), 1u << 20,
                               text, reason))
      << reason;
  return text;
}

// The baked file of a scene given as text (not woken, no baked file read).
std::string BakeText(const std::string& json, const std::string& sceneName) {
  fb::LoadResult r = fb::SceneLoader::LoadText(json, sceneName + ".json", sceneName);
  EXPECT_TRUE(r) << r.error.message();
  // EXPECT_TRUE does not leave the function, so this return keeps r.scene from being dereferenced
  // after a failed load.
  if (!r) return {};
  std::string file, error;
  EXPECT_TRUE(r.scene->GetSystem<NavMeshSystem>()->Bake(*r.scene, file, error)) << error;
  return file;
}

// What the loader derives from a mesh, and what queries answer on it.
struct MeshAnswers {
  int polygons = 0, islands = 0;
  std::vector<glm::vec3> triangles;
  std::vector<std::vector<glm::vec3>> paths;
  std::vector<int> islandOf;
  // Member-wise and exact: floats are compared without tolerance and vectors by size and order, so
  // a baked mesh must reproduce triangles and corners to the same values in the same sequence.
  bool operator==(const MeshAnswers&) const = default;
};

MeshAnswers Answers(NavMeshSystem& nav) {
  MeshAnswers a;
  a.polygons = nav.polygonCount();
  a.islands = nav.islandCount();
  nav.DebugTriangles(a.triangles);
  // Round the wall, across the yard, to the island, off the mesh, into the doorway.
  const std::vector<std::pair<glm::vec3, glm::vec3>> queries = {
      {{-5, 0, 0}, {5, 0, 3}}, {{-8, 0, -8}, {8, 0, 8}},  {{-5, 0, 0}, {30, 0, 0}},
      {{0, 0, -3}, {0, 0, 3}}, {{-5, 0, 0}, {50, 0, 50}}, {{2, 0, -2}, {-2, 0, 2}}};
  for (const auto& [from, to] : queries) {
    fb::NavPath path;
    // The result is not checked: queries that fail are part of the comparison too. A new NavPath
    // for each query keeps corners of an earlier one out of the record.
    nav.CalculatePath(from, to, path);
    a.paths.push_back(path.corners);
    a.islandOf.push_back(nav.IslandAt(to));
  }
  return a;
}

// Gives each test its own baked directory. The directory is a static setting of NavMeshSystem,
// shared by the whole process, so the old value is saved first and restored in the destructor.
class BakedMesh : public ::testing::Test {
 protected:
  BakedMesh() : _oldDir(NavMeshSystem::bakedDirectory()) {
    // The process id keeps test runs in parallel apart, the test name keeps tests within one
    // process apart.
    _dir = std::filesystem::temp_directory_path() /
           ("fusebox-baked-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The name of a parameterised test contains a slash, so the path can be two levels deep and
    // needs create_directories.
    std::filesystem::create_directories(_dir);
    NavMeshSystem::SetBakedDirectory(_dir.string());
  }
  ~BakedMesh() override {
    NavMeshSystem::SetBakedDirectory(_oldDir);
    // The error_code overload reports failure without throwing; an exception leaving a destructor
    // would end the test program.
    std::error_code ec;
    std::filesystem::remove_all(_dir, ec);
  }

  void Place(const std::string& sceneName, const std::string& bytes) {
    // Binary mode keeps the bytes unaltered. The temporary stream closes at the end of this
    // statement, so the file is complete before a following Load.
    std::ofstream(_dir / (sceneName + fb::kNavBakeExtension), std::ios::binary) << bytes;
  }
  // Loads a fixture and wakes it; its mesh.
  NavMeshSystem* Load(const std::string& fixture) {
    // The mesh belongs to the loaded scene, so a pointer from an earlier Load must not be used
    // after the next one.
    if (!ctx.LoadFixture("engine/nav/fixtures/" + fixture + ".json")) return nullptr;
    return fbtest::NavOf(ctx);
  }
  // The answers of a fixture's mesh as a plain build gives them.
  MeshAnswers Built(const std::string& fixture) {
    NavMeshSystem::SetBakedDirectory("");
    NavMeshSystem* nav = Load(fixture);
    // Set back before any check, so even a failed load leaves Place and Load working on the same
    // directory.
    NavMeshSystem::SetBakedDirectory(_dir.string());
    EXPECT_TRUE(nav && nav->meshSource() == Source::kBuilt);
    return nav ? Answers(*nav) : MeshAnswers{};
  }
  size_t Warnings() const {
    size_t n = 0;
    // The comparison adds 0 or 1. The count runs over the whole log of the test, not just the
    // latest load.
    for (const fb::LogLine& l : ctx.log->lines) n += l.level == fb::LogLevel::Warning;
    return n;
  }

  fbtest::SceneTestContext ctx;
  std::filesystem::path _dir;

 private:
  std::string _oldDir;
};

TEST_F(BakedMesh, a_baked_file_gives_the_mesh_a_build_gives) {
  for (const char* fixture : {"walled_yard", "door"}) {
    SCOPED_TRACE(fixture);
    // Answers are copied out as values here, because the later Load replaces the scene they came
    // from.
    const MeshAnswers built = Built(fixture);
    ASSERT_GT(built.polygons, 0);
    Place(fixture, BakeText(FixtureText(fixture), fixture));
    NavMeshSystem* nav = Load(fixture);
    ASSERT_TRUE(nav);
    EXPECT_EQ(nav->meshSource(), Source::kBaked);
    EXPECT_TRUE(Answers(*nav) == built);
    EXPECT_EQ(Warnings(), 0u);
  }
  // The door still opens and closes on a baked mesh.
  NavMeshSystem* nav = Load("door");
  // Uses the file the loop placed for "door", which is still in the directory.
  ASSERT_TRUE(nav && nav->meshSource() == Source::kBaked);
  fb::NavPath path;
  EXPECT_FALSE(nav->CalculatePath({0, 0, -3}, {0, 0, 3}, path)) << "the door is closed";
  // No Build follows, so the same baked mesh must change its answer when the obstacle is switched
  // off.
  ctx.Get<fb::NavMeshObstacle>("Door")->SetEnabled(false);
  EXPECT_TRUE(nav->CalculatePath({0, 0, -3}, {0, 0, 3}, path)) << "the door is open";
}

TEST_F(BakedMesh, a_rebuild_after_an_edit_never_reads_the_file) {
  Place("walled_yard", BakeText(FixtureText("walled_yard"), "walled_yard"));
  NavMeshSystem* nav = Load("walled_yard");
  ASSERT_TRUE(nav && nav->meshSource() == Source::kBaked);
  // Makes the placed file stale. Had Build consulted it, a warning would be expected, hence the
  // zero count below.
  ctx.Find("Wall")->transform().SetLocalPosition({2, 1, 0});
  ASSERT_TRUE(nav->Build(ctx.scene()));
  EXPECT_EQ(nav->meshSource(), Source::kBuilt);
  EXPECT_EQ(Warnings(), 0u);
}

TEST_F(BakedMesh, no_file_builds_without_a_word) {
  NavMeshSystem* nav = Load("walled_yard");
  ASSERT_TRUE(nav);
  EXPECT_EQ(nav->meshSource(), Source::kBuilt);
  EXPECT_GT(nav->polygonCount(), 0);
  // Stricter than Warnings() == 0: a line of another level fails too.
  EXPECT_TRUE(ctx.log->lines.empty());
}

// A file the load must refuse: made from the fixture's own bake by `spoil`.
struct BadFile {
  const char* what;
  // A plain function pointer, which lambdas without captures convert to. Some rows ignore `good`
  // and bake a different scene instead.
  std::string (*spoil)(const std::string& good);
  const char* said;  // in the warning
};

// XOR with 0x10 inverts one bit, so the byte is sure to differ: 'x' (0x78) becomes 'h' (0x68).
// `at` must be below s.size().
std::string Flip(std::string s, size_t at) {
  s[at] = static_cast<char>(s[at] ^ 0x10);
  return s;
}

std::string WallMoved(const std::string&) {
  std::string text = FixtureText("walled_yard");
  const std::string wall = "\"position\": [0, 1, 0]";
  // Reports a fixture whose wording has changed; replace would then throw std::out_of_range on
  // npos.
  EXPECT_NE(text.find(wall), std::string::npos);
  text.replace(text.find(wall), wall.size(), "\"position\": [0.5, 1, 0]");
  return BakeText(text, "walled_yard");
}

// Geometry and scene name stay the same, so the agent radius alone has to make the file out of
// date.
std::string WiderAgent(const std::string&) {
  std::string text = FixtureText("walled_yard");
  const std::string radius = "\"agentRadius\": 0.3";
  EXPECT_NE(text.find(radius), std::string::npos);
  text.replace(text.find(radius), radius.size(), "\"agentRadius\": 0.5");
  return BakeText(text, "walled_yard");
}

// Intact files made from other input expect "out of date", broken bytes expect "damaged". The
// fixed offsets (8, 20, 33, 100) follow the file layout and must move with it. The version row
// expects a changed version to be reported as such, not as damage.
const BadFile kBadFiles[] = {
    {"the wall moved since the bake", WallMoved, "out of date"},
    {"another agent radius", WiderAgent, "out of date"},
    {"another scene's file",
     [](const std::string&) { return BakeText(FixtureText("open_yard"), "open_yard"); },
     "out of date"},
    {"a byte flipped in the header", [](const std::string& s) { return Flip(s, 20); }, "damaged"},
    {"a byte flipped in the key", [](const std::string& s) { return Flip(s, 100); }, "damaged"},
    {"a byte flipped in the mesh", [](const std::string& s) { return Flip(s, s.size() - 9); },
     "damaged"},
    {"the checksum altered", [](const std::string& s) { return Flip(s, 33); }, "damaged"},
    {"cut off", [](const std::string& s) { return s.substr(0, s.size() / 2); }, "damaged"},
    {"cut off inside the header", [](const std::string& s) { return s.substr(0, 12); }, "damaged"},
    {"empty", [](const std::string&) { return std::string(); }, "damaged"},
    {"not a baked mesh", [](const std::string&) { return std::string(4096, 'x'); }, "damaged"},
    {"another format version", [](const std::string& s) { return Flip(s, 8); }, "out of date"},
};

class BakedMeshRefused : public BakedMesh, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BakedMeshRefused, builds_the_mesh_and_says_so_once) {
  const MeshAnswers built = Built("walled_yard");
  Place("walled_yard", GetParam().spoil(BakeText(FixtureText("walled_yard"), "walled_yard")));
  // Building and baking above load scenes of their own; clearing here leaves just the lines of the
  // load under test.
  ctx.log->lines.clear();
  NavMeshSystem* nav = Load("walled_yard");
  ASSERT_TRUE(nav);
  EXPECT_EQ(nav->meshSource(), Source::kBuilt);
  EXPECT_TRUE(Answers(*nav) == built);
  // ASSERT, since the next line indexes the first entry.
  ASSERT_EQ(ctx.log->lines.size(), 1u);
  const fb::LogLine& line = ctx.log->lines[0];
  EXPECT_EQ(line.level, fb::LogLevel::Warning);
  EXPECT_NE(line.text.find("walled_yard.navmesh"), std::string::npos) << line.text;
  EXPECT_NE(line.text.find(GetParam().said), std::string::npos) << line.text;
}

INSTANTIATE_TEST_SUITE_P(Files, BakedMeshRefused, ::testing::ValuesIn(kBadFiles),
                         [](const ::testing::TestParamInfo<BadFile>& info) {
                           // gtest takes letters, digits and underscores in test names, while
                           // `what` has spaces and an apostrophe.
                           return fbtest::RowName(info.param.what, info.index);
                         });

}  // namespace

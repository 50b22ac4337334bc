/*
 * Checks how a scene's "physics" block is read. Each faulty block is wrapped in an otherwise plain
 * scene, and the load must fail with a message that names the file, the block and the exact entry
 * at fault. The remaining tests load good scenes and look at the result: gravity both as reported
 * and as it acts on a body, and the defaults when the block is absent.
 */
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "tests/support/SceneTestContext.h"

namespace {

struct BadSettings {
  const char* label;
  const char* physics;  // the "physics" block
  const char* reason;   // expected in the error message
};
void PrintTo(const BadSettings& c, std::ostream* os) { *os << c.label; }

class PhysicsSettings : public ::testing::TestWithParam<BadSettings> {};

TEST_P(PhysicsSettings, rejects_the_scene_with_the_reason) {
  fbtest::RegisterAll();
  // The block is inserted unquoted, so a case can supply any JSON value, even one that is not an
  // object. Layer 8 is declared so that "Kid" resolves and the ignore cases fail at the entry they
  // mean to test.
  const std::string text =
      std::string(R"({"layers": {"Kid": 8}, "physics": )") + GetParam().physics +
      R"(, "objects": [{"name": "A", "components": [{"type": "RigidBody"}]}]})";
  fb::LoadResult r = fb::SceneLoader::LoadText(text, "Bad.json", "Bad");
  // Stops here if the load succeeded, since the message checks below need an error to look at.
  ASSERT_FALSE(r);
  const std::string msg = r.error.message();
  EXPECT_NE(msg.find("Bad.json: physics: "), std::string::npos) << msg;
  EXPECT_NE(msg.find(GetParam().reason), std::string::npos) << msg;
}

// Indices in the reasons count from zero: in UnknownLayer the first pair is valid and "Maniac" is
// the second entry of the second pair, hence ignore[1][1]. Layer 32 is one past the last valid
// number, 31.
INSTANTIATE_TEST_SUITE_P(
    Errors, PhysicsSettings,
    ::testing::Values(
        BadSettings{"NotAnObject", "[1, 2]", "must be an object"},
        BadSettings{"UnknownKey", R"({"gravity": [0, -1, 0], "gravty": 1})",
                    "gravty: unknown physics setting"},
        BadSettings{"GravityTooShort", R"({"gravity": [0, -1]})", "gravity: expected [x, y, z]"},
        BadSettings{"GravityNotNumbers", R"({"gravity": [0, "down", 0]})",
                    "gravity: expected [x, y, z]"},
        BadSettings{"IgnoreNotAList", R"({"ignore": "Kid"})",
                    "ignore: expected a list of layer pairs"},
        BadSettings{"IgnoreTriple", R"({"ignore": [["Kid", "Default", "Kid"]]})",
                    "ignore[0]: expected a pair"},
        BadSettings{"UnknownLayer", R"({"ignore": [["Kid", "Default"], ["Kid", "Maniac"]]})",
                    "ignore[1][1]: unknown layer \"Maniac\""},
        BadSettings{"LayerOutOfRange", R"({"ignore": [[32, 0]]})",
                    "ignore[0][0]: a layer is a whole number"},
        BadSettings{"LayerNotANameOrNumber", R"({"ignore": [[true, 0]]})",
                    "ignore[0][0]: expected a layer name"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(PhysicsSettings, gravity_comes_from_the_scene) {
  fbtest::SceneTestContext ctx(0.02f);
  ASSERT_TRUE(ctx.LoadText(R"({"physics": {"gravity": [1, 0, 0]}, "objects": [
    {"name": "Body", "components": [{"type": "RigidBody"}]}]})"));
  EXPECT_EQ(fb::Physics::gravity(), glm::vec3(1, 0, 0));
  // 50 steps of 0.02 s make one second, so an acceleration of 1 gives a speed of 1 along x. The y
  // speed must stay exactly 0, which shows that the default gravity is replaced and not added to.
  ctx.Step(50);
  EXPECT_NEAR(ctx.Get<fb::RigidBody>("Body")->velocity().x, 1.0f, 1e-4f);
  EXPECT_EQ(ctx.Get<fb::RigidBody>("Body")->velocity().y, 0.0f);
}

TEST(PhysicsSettings, defaults_without_a_block) {
  fbtest::SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadText(R"({"objects": []})"));
  auto* w = fb::PhysicsWorld::Of(ctx.scene());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->gravity(), glm::vec3(0, -9.81f, 0));
  for (int a = 0; a < 32; ++a)
    for (int b = 0; b < 32; ++b) ASSERT_TRUE(w->LayersCollide(a, b)) << a << " " << b;
}

}  // namespace

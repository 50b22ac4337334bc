#include <gtest/gtest.h>

#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fb::PhysicsWorld;

class PhysicsWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _dir = fb::SceneManager::sceneDirectory();
    fb::SceneManager::SetSceneDirectory(fbtest::TestPath("engine/physics/fixtures"));
  }
  void TearDown() override { fb::SceneManager::SetSceneDirectory(_dir); }

  static PhysicsWorld& World(const fbtest::SceneTestContext& ctx) {
    PhysicsWorld* w = PhysicsWorld::Of(ctx.scene());
    EXPECT_NE(w, nullptr);
    return *w;
  }

  std::string _dir;
};

// Floor, block, a kid (capsule in its body, trigger sphere on its own) and a crate.
constexpr size_t kBodies = 2, kObjects = 5;

// Every load builds a new world: nothing of the old one (bodies, poses, speeds) is carried over.
TEST_F(PhysicsWorldTest, reload_builds_a_fresh_world) {
  fbtest::SceneTestContext ctx(0.02f);
  ASSERT_TRUE(ctx.LoadFixture("engine/physics/fixtures/PhysicsReload.json"));
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(World(ctx).bodyCount(), kBodies);
    EXPECT_EQ(World(ctx).objectCount(), kObjects);
    EXPECT_EQ(ctx.Find("Kid")->transform().position().y, 3.0f);
    EXPECT_EQ(ctx.Get<fb::RigidBody>("Kid")->velocity(), glm::vec3(0.0f));
    ctx.Step(30);
    EXPECT_LT(ctx.Find("Kid")->transform().position().y, 2.0f);
    ASSERT_TRUE(fb::SceneManager::Load("PhysicsReload"));
    fb::SceneManager::Frame(0);  // the load takes effect; a frame of 0 s steps nothing
  }
}

TEST_F(PhysicsWorldTest, bodies_come_and_go_with_their_objects) {
  fbtest::SceneTestContext ctx(0.02f);
  ASSERT_TRUE(ctx.LoadFixture("engine/physics/fixtures/PhysicsReload.json"));
  PhysicsWorld& w = World(ctx);
  const fb::GameObject* ball = ctx.scene().templates().front();
  fb::GameObject* copy = fb::Instantiate(*ball, glm::vec3(0, 5, 5), glm::quat(1, 0, 0, 0));
  EXPECT_EQ(w.bodyCount(), kBodies + 1);
  EXPECT_EQ(w.objectCount(), kObjects + 1);

  ctx.Find("Kid")->SetActive(false);
  EXPECT_EQ(w.bodyCount(), kBodies);
  EXPECT_EQ(w.objectCount(), kObjects - 1);  // the kid's body and its trigger
  ctx.Find("Kid")->SetActive(true);
  EXPECT_EQ(w.objectCount(), kObjects + 1);

  // A body switched off leaves its colliders behind as static ones.
  ctx.Get<fb::RigidBody>("Crate")->SetEnabled(false);
  EXPECT_EQ(w.bodyCount(), kBodies);
  EXPECT_EQ(w.objectCount(), kObjects + 1);
  ctx.Step(10);
  EXPECT_EQ(ctx.Find("Crate")->transform().position().y, 2.0f);

  // Left: the kid's body and the ball's.
  fb::Destroy(copy);
  EXPECT_EQ(w.bodyCount(), 2u);  // a destroyed object stays until the end of the frame
  ctx.Step(1);
  EXPECT_EQ(w.bodyCount(), 1u);
  EXPECT_EQ(w.objectCount(), kObjects);
}

}  // namespace

// The safety net of the navigation agent, on a walled platform with a tall block on it and a
// drop all round: a body that walks off the edge, is dropped far below or lifted where the mesh
// does not reach is put back on the mesh with a warning; one that only stands against a wall
// (nearer to it than the mesh comes) or whose agent is off (a caught kid) is left alone.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/nav/NavAgent.h"
#include "engine/physics/RigidBody.h"
#include "tests/engine/nav/NavTestScenes.h"

namespace {

struct NetRow {
  const char* what;
  std::function<void(int, fb::GameObject&)>
      act;  // called before each frame with its number, for `seconds`
  float seconds;
  const char* warning;  // part of the warning, or nullptr when nothing may be put back
};

void PrintTo(const NetRow& row, std::ostream* os) { *os << row.what; }

// The warning lines that contain `part`.
int Warnings(const fbtest::SceneTestContext& ctx, const std::string& part) {
  int n = 0;
  for (const fb::LogLine& l : ctx.log->lines)
    if (l.level == fb::LogLevel::Warning && l.text.find(part) != std::string::npos) ++n;
  return n;
}

class SafetyNet : public ::testing::TestWithParam<NetRow> {};

TEST_P(SafetyNet, puts_back_what_left_the_mesh_and_nothing_else) {
  const NetRow& row = GetParam();
  fbtest::SceneTestContext ctx(1.0f / 60.0f);
  ASSERT_TRUE(ctx.LoadFixture("engine/nav/fixtures/ledge.json"));
  ctx.Step(1);
  fb::GameObject* walker = ctx.Find("Walker");
  auto* agent = walker->GetComponent<fb::NavAgent>();
  fb::NavMeshSystem* nav = fbtest::NavOf(ctx);
  const int frames = static_cast<int>(row.seconds * 60.0f);
  for (int f = 0; f < frames; ++f) {
    row.act(f, *walker);
    ctx.Step(1);
  }
  const glm::vec3 p = walker->transform().position();
  if (!row.warning) {
    EXPECT_EQ(agent->putBacks(), 0)
        << "put back from (" << p.x << ", " << p.y << ", " << p.z << ")";
    EXPECT_EQ(Warnings(ctx, "put back"), 0);
    return;
  }
  EXPECT_GE(agent->putBacks(), 1);
  glm::vec3 onMesh;
  EXPECT_TRUE(nav->SamplePosition(p, onMesh))
      << "left at (" << p.x << ", " << p.y << ", " << p.z << ")";
  EXPECT_GT(p.y, -0.3f);
  EXPECT_LT(glm::length(walker->GetComponent<fb::RigidBody>()->velocity()), 3.0f) << "still flying";
  EXPECT_EQ(Warnings(ctx, row.warning), agent->putBacks())
      << "one warning that says \"" << row.warning << "\" each time";
  EXPECT_EQ(Warnings(ctx, "Walker"), agent->putBacks()) << "the warning names who was put back";
}

void Push(fb::GameObject& w, float vx) {
  auto* b = w.GetComponent<fb::RigidBody>();
  b->SetVelocity(glm::vec3(vx, b->velocity().y, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SafetyNet,
    ::testing::Values(
        // Runs east off the platform for two seconds and falls; the floor test catches it.
        NetRow{"walks off the edge",
               [](int f, fb::GameObject& w) {
                 if (f < 120) Push(w, 2.0f);
               },
               4.0f, "fell below the world"},
        NetRow{"dropped far below",
               [](int f, fb::GameObject& w) {
                 if (f == 2) w.transform().SetPosition({0, -500, 0});
               },
               0.5f, "fell below the world"},
        // On top of the block, 1.8 above the ground: beyond the mesh's vertical reach.
        NetRow{"lifted onto the block",
               [](int f, fb::GameObject& w) {
                 if (f == 2) w.transform().SetPosition({1.5f, 1.81f, 1.5f});
               },
               2.0f, "was off the navigation mesh"},
        NetRow{"stands against the wall",
               [](int f, fb::GameObject& w) {
                 if (f == 2) w.transform().SetPosition({-2.42f, 0, 0});
                 Push(w, -0.5f);
               },
               3.0f, nullptr},
        NetRow{"caught, its agent off",
               [](int f, fb::GameObject& w) {
                 if (f == 2) {
                   w.GetComponent<fb::NavAgent>()->SetEnabled(false);
                   w.GetComponent<fb::RigidBody>()->SetKinematic(true);
                   w.transform().SetPosition({0, -500, 0});
                 }
               },
               2.0f, nullptr}),
    [](const ::testing::TestParamInfo<NetRow>& i) {
      return fbtest::RowName(i.param.what, i.index);
    });

}  // namespace

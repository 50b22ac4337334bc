#pragma once
// Shared set-up of the AI tests: a loaded AIScene, started components, and direct access to
// the modules so that each test drives exactly the steps it checks.
#include <gtest/gtest.h>

#include "engine/nav/NavMeshSystem.h"
#include "engine/runtime/SceneManager.h"
#include "engine/time/Time.h"
#include "game/ai/AIDiagnostics.h"
#include "game/ai/AIKid.h"
#include "game/ai/AIManiac.h"
#include "game/core/Character.h"
#include "tests/game/ai/AIScene.h"
#include "tests/support/SceneTestContext.h"

namespace aitest {

// Runs a kid's target choice frame after frame, each with a fresh frame's probe budget, until
// its decision is in. Returns the frames it took (0 when it did not finish in `maxFrames`).
inline int Decide(fb::AIKid* ai, int maxFrames = 1000) {
  for (int frame = 1; frame <= maxFrames; ++frame) {
    ++fb::Time::frameCount;
    ai->SelectTargetModule();
    if (!ai->Deciding()) return frame;
  }
  return 0;
}

class AITest : public ::testing::Test {
 protected:
  // The module tests read the diagnostic texts, as the debug overlay would.
  explicit AITest(float dt = 0.1f) : ctx(dt) { fb::AIDiagnostics::shown = true; }
  ~AITest() override { fb::AIDiagnostics::shown = false; }

  // Loads the scene and runs one frame, so that every component has started (the AIs have
  // not: gameStarted stays clear until a test says so).
  bool Load(const AIScene& scene) {
    if (!ctx.LoadText(scene.Json())) return false;
    ctx.Step(1);
    return true;
  }
  fb::AIKid* Kid(const std::string& id = "kid") { return ctx.Get<fb::AIKid>(id); }
  fb::AIManiac* ManiacAI() { return ctx.Get<fb::AIManiac>("maniac"); }
  fb::Character* Body(const std::string& id) { return ctx.Get<fb::Character>(id); }
  static void Place(fb::Behaviour* b, glm::vec3 p) { b->transform().SetPosition(p); }
  static glm::vec3 Pos(const fb::Behaviour* b) { return b->transform().position(); }
  static glm::vec3 Pos(const fb::GameObject* o) { return o->transform().position(); }

  // The mesh point under `p`; fails the test when there is none.
  glm::vec3 OnMesh(glm::vec3 p) {
    glm::vec3 out(0.0f);
    auto* nav = ctx.scene().GetSystem<fb::NavMeshSystem>();
    EXPECT_TRUE(nav && nav->SamplePosition(p, out)) << "no mesh under the point";
    return out;
  }

 public:
  fbtest::SceneTestContext ctx;
};

}  // namespace aitest

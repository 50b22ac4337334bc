// An exit closed by a gate, in a walled yard: a kid and the maniac both run straight at the gate
// from the moment the exit activates. The gate must hold them both until its opening swing has
// completed, the kid's waiting at the gate is what opens it, and then the kid walks out through
// the gap to the exit point and escapes while the maniac stays inside the yard's walls.
#include <gtest/gtest.h>

#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/nav/NavAgent.h"
#include "engine/time/Time.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "game/objectives/Goal.h"
#include "tests/support/SceneTestContext.h"

namespace {

TEST(GatedExit, gate_holds_everyone_until_its_swing_ends_then_the_kid_escapes) {
  fbtest::SceneTestContext ctx(1.0f / 60.0f);
  ASSERT_TRUE(ctx.LoadFixture("game/objectives/gated_exit_scene.json"));
  ctx.Step(1);
  auto* gc = ctx.Get<fb::GameController>("Game");
  auto* goal = ctx.Get<fb::Goal>("Exit");
  auto* gate = ctx.Get<fb::Animator>("Gate");
  auto* kid = ctx.Get<fb::Character>("Kid");
  auto* maniac = ctx.Get<fb::Character>("Maniac");
  fb::GameObject* bar = ctx.Find("GateBar");
  const glm::vec3 exitPoint = ctx.Find("ExitPoint")->transform().position();
  const float gateZ = ctx.Find("Gate")->transform().position().z;
  const int open = fb::Animator::StringToHash("Open");

  goal->Activate();
  const float activated = fb::Time::time;
  fb::NavPath path;
  EXPECT_FALSE(kid->GetComponent<fb::NavAgent>()->CalculatePath(exitPoint, path))
      << "no way to the exit point through a closed gate";

  float barGoneAt = -1.0f, escapedAt = -1.0f;
  bool pathAfterOpening = false;
  for (int f = 0; f < 60 * 20 && escapedAt < 0; ++f) {
    if (kid->gameObject()->IsAlive()) kid->ApplyInput(glm::vec3(0, 0, 1));
    maniac->ApplyInput(glm::vec3(0, 0, 1));
    ctx.Step(1);
    if (barGoneAt < 0 && !bar->activeInHierarchy()) {
      barGoneAt = fb::Time::time;
      pathAfterOpening = kid->GetComponent<fb::NavAgent>()->CalculatePath(exitPoint, path);
    }
    if (barGoneAt < 0) {
      // The bar is 0.2 deep: the near face is 0.1 before the gate's line.
      ASSERT_LT(kid->transform().position().z, gateZ - 0.1f)
          << "the kid went through the closed gate at " << fb::Time::time;
      ASSERT_LT(maniac->transform().position().z, gateZ - 0.1f)
          << "the maniac went through the closed gate";
    }
    if (gc->numEscaped > 0 && escapedAt < 0) escapedAt = fb::Time::time;
  }
  const float openedAt = gate->LastTriggerTime(open);
  ASSERT_GE(openedAt, 0.0f) << "the kid pressed against the gate counts as waiting at the exit";
  EXPECT_GE(openedAt - activated, goal->openTime - 0.02f);
  ASSERT_GE(barGoneAt, 0.0f) << "the gate's solid part stays after the swing";
  EXPECT_NEAR(barGoneAt - openedAt, fb::Animator::kOpenSeconds, 0.05f);
  EXPECT_TRUE(pathAfterOpening) << "the open gate is a way to the exit point";
  ASSERT_GE(escapedAt, 0.0f) << "the kid never reached the exit point; it stands at "
                             << kid->transform().position().z;
  EXPECT_GE(escapedAt - activated, goal->openTime + fb::Animator::kOpenSeconds - 0.02f);

  // The maniac runs on into the yard; its walls keep it on the ground.
  ctx.Simulate(6.0f);
  const glm::vec3 m = maniac->transform().position();
  EXPECT_GT(m.z, gateZ) << "the maniac went through the open gate";
  EXPECT_LT(m.z, 6.0f - 0.2f) << "through the yard's end wall";
  EXPECT_GT(m.y, -0.1f) << "fell off the yard";
}

}  // namespace

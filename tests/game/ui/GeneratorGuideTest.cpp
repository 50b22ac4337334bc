// The kid's guide to work: which generator its arrow points at. The rule's table first, then the
// real map: in a kid's match with no generator in sight the arrow shows and points at the
// nearest unrepaired one; on the maniac side it never shows.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/camera/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/runtime/SceneManager.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "game/core/GeneratorController.h"
#include "game/objectives/Generator.h"
#include "game/ui/GeneratorGuide.h"
#include "game/ui/UIManager.h"
#include "tests/support/ParamName.h"
#include "tests/support/SceneTestContext.h"

namespace {

using Candidate = fb::GeneratorGuide::Candidate;

struct ChooseCase {
  const char* name;
  std::vector<Candidate> generators;
  int chosen;
};

// The player stands at the origin.
Candidate At(float x, float z, bool repaired = false, bool onScreen = false) {
  return {{x, 0, z}, repaired, onScreen};
}

class GuideChoice : public ::testing::TestWithParam<ChooseCase> {};

TEST_P(GuideChoice, points_at_the_nearest_unrepaired_generator_while_none_is_in_sight) {
  EXPECT_EQ(fb::GeneratorGuide::Choose(GetParam().generators, {0, 0, 0}), GetParam().chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, GuideChoice,
    ::testing::Values(ChooseCase{"nearest_of_three", {At(10, 0), At(0, -4), At(6, 6)}, 1},
                      // A repaired generator needs no one, however near.
                      ChooseCase{"repaired_skipped", {At(1, 0, true), At(0, 5), At(9, 0)}, 1},
                      // One in sight: the player sees where to go, whichever is nearer.
                      ChooseCase{"one_in_sight_hides", {At(2, 0), At(0, 30, false, true)}, -1},
                      // A repaired one in sight does not count as work in sight.
                      ChooseCase{
                          "repaired_in_sight_still_points", {At(1, 1, true, true), At(0, 8)}, 1},
                      ChooseCase{"all_repaired", {At(1, 0, true), At(5, 5, true)}, -1},
                      ChooseCase{"none", {}, -1},
                      // Equal distances go to the earlier generator.
                      ChooseCase{"tie_to_the_earlier", {At(0, 5), At(5, 0), At(-5, 0)}, 0}),
    fbtest::ParamName());

// The real map, its frames drawn as in the window.
class GuideOnTheMap : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx.SetDrawn(true);
    const std::string old = fb::SceneManager::sceneDirectory();
    fb::SceneManager::SetSceneDirectory(std::string(FUSEBOX_ASSET_DIR) + "/scenes");
    ASSERT_TRUE(static_cast<bool>(fb::SceneManager::LoadImmediately("Game2")));
    fb::SceneManager::SetSceneDirectory(old);
    ctx.Step(1);
    guide = ctx.Get<fb::GeneratorGuide>("HudGuides");
    ASSERT_NE(guide, nullptr);
  }
  bool Shown() const { return guide->indicator->gameObject()->activeInHierarchy(); }
  fbtest::SceneTestContext ctx{1.0f / 60.0f, 7};
  fb::GeneratorGuide* guide = nullptr;
};

TEST_F(GuideOnTheMap, a_kid_with_no_generator_in_sight_is_pointed_at_the_nearest) {
  EXPECT_FALSE(Shown()) << "no arrow on the menu";
  fb::GameController* gc = fb::GameController::instance.get();
  fb::UIManager::instance->StartGame(false);
  ctx.Step(180);  // the follow camera settles over the standing kid
  const fb::Camera* camera = fb::Camera::main();
  ASSERT_NE(camera, nullptr);
  // Where the camera looks now, which generators are in sight and which is nearest.
  const glm::vec3 player = gc->player->transform().position();
  bool inSight = false;
  fb::GameObject* nearest = nullptr;
  float best = std::numeric_limits<float>::max();
  for (const auto& g : fb::GeneratorController::instance->generatorsList) {
    const glm::vec3 at = g->transform().position();
    const glm::vec3 v = camera->WorldToViewportPoint(at + glm::vec3(0, 0.5f, 0));
    inSight |= v.z > 0 && v.x >= 0 && v.x <= 1 && v.y >= 0 && v.y <= 1;
    const float d = fb::math::Distance(at, player);
    if (d < best) best = d, nearest = g->gameObject();
  }
  ASSERT_EQ(Shown(), !inSight);
  if (!inSight) {
    EXPECT_EQ(guide->indicator->target.get(), nearest);
  }
  // A caught kid has nowhere to go.
  gc->player->SetIsDead(true);
  ctx.Step(1);
  EXPECT_FALSE(Shown());
}

TEST_F(GuideOnTheMap, the_maniac_side_never_sees_it) {
  fb::UIManager::instance->StartGame(true);
  for (int i = 0; i < 60; ++i) {
    ctx.Step(5);
    ASSERT_FALSE(Shown()) << "after " << (i + 1) * 5 << " frames";
  }
}

}  // namespace

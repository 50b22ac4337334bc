// Whole matches on the real map, to hold the map to its rules at the exits: no kid escapes
// before an exit has had its opening time since the exits activated (the gates are shut until
// then), and nobody ever leaves the world (the exit yards are walled). The player stands still
// on either side, so the computer kids do all the work (and the navigation agents' safety net
// never has anything to catch); as the maniac the player lets them
// repair and escape freely, which puts many escapes through the gates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/runtime/SceneManager.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "game/objectives/Goal.h"
#include "game/objectives/GoalManager.h"
#include "game/ui/UIManager.h"
#include "tests/support/SceneTestContext.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr int kSeeds = 40;
// Below the ground by more than a step: fallen off the world.
constexpr float kFallen = -0.5f;

struct SideRow {
  const char* side;
  bool asManiac;
  int fewestEscapes;  // over all seeds: below this the rule was hardly put to the test
};

struct ExitReport {
  int escapes = 0;
  std::vector<std::string> faults;
};

ExitReport PlayMatch(int seed, bool asManiac) {
  ExitReport r;
  fbtest::SceneTestContext ctx(kDt, seed);
  const std::string oldDirectory = fb::SceneManager::sceneDirectory();
  fb::SceneManager::SetSceneDirectory(std::string(FUSEBOX_ASSET_DIR) + "/scenes");
  const bool loaded = static_cast<bool>(fb::SceneManager::LoadImmediately("Game2"));
  fb::SceneManager::SetSceneDirectory(oldDirectory);
  if (!loaded) {
    r.faults.push_back("Game2 did not load");
    return r;
  }
  ctx.Step(1);
  fb::GameController* gc = fb::GameController::instance.get();
  gc->StartGame(asManiac);
  const long long limit = static_cast<long long>((fb::UIManager::instance->gameTime + 5.0f) / kDt);
  float activated = -1.0f;
  for (long long f = 0; f < limit && !gc->gameOver; ++f) {
    ctx.Step(1);
    for (const auto& g : fb::GoalManager::instance->goalList)
      if (g && g->active && activated < 0) activated = gc->timer();
    while (r.escapes < gc->numEscaped) {
      ++r.escapes;
      const float after = gc->timer() - activated;
      if (activated < 0 || after < fb::GoalManager::instance->goalList[0]->openTime)
        r.faults.push_back("an escape " + std::to_string(after) +
                           " s after the exits activated, at " + std::to_string(gc->timer()) +
                           " s");
    }
    ctx.scene().ForEachObject([&](fb::GameObject& go) {
      auto* ch = go.GetComponent<fb::Character>();
      if (!ch || !go.IsAlive() || !go.activeInHierarchy()) return;
      const glm::vec3 p = ch->transform().position();
      if (p.y < kFallen)
        r.faults.push_back(go.name() + " fell to (" + std::to_string(p.x) + ", " +
                           std::to_string(p.y) + ", " + std::to_string(p.z) + ") at " +
                           std::to_string(gc->timer()) + " s");
    });
    if (r.faults.size() > 5) break;  // enough to see what went wrong
  }
  // The safety net must have had nothing to catch: on this map nobody leaves the world.
  for (const fb::LogLine& l : ctx.log->lines)
    if (l.text.find("put back") != std::string::npos) r.faults.push_back(l.text);
  fb::SceneManager::Unload();
  return r;
}

class MapExits : public ::testing::TestWithParam<SideRow> {};

TEST_P(MapExits, no_early_escape_and_nobody_leaves_the_world) {
  int escapes = 0;
  for (int seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE(std::string(GetParam().side) + " side, seed " + std::to_string(seed));
    ExitReport r = PlayMatch(seed, GetParam().asManiac);
    for (const std::string& fault : r.faults) ADD_FAILURE() << fault;
    escapes += r.escapes;
  }
  EXPECT_GE(escapes, GetParam().fewestEscapes);
  std::printf("%d matches on the %s side: %d escapes\n", kSeeds, GetParam().side, escapes);
}

INSTANTIATE_TEST_SUITE_P(Sides, MapExits,
                         ::testing::Values(SideRow{"kid", false, 5}, SideRow{"maniac", true, 80}),
                         [](const ::testing::TestParamInfo<SideRow>& i) {
                           return std::string(i.param.side);
                         });

}  // namespace

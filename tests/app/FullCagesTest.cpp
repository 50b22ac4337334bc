// Game2 holds three cages for four kids. On seed 7233 (the kid side on autopilot, Normal) the
// maniac catches all four within two seconds, the player's kid last: it must wait where it fell
// with the HUD saying why, go into the first cage that frees and be back in play 7 s later.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/headless/MatchDriver.h"
#include "app/headless/Runner.h"
#include "engine/camera/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/runtime/SceneManager.h"
#include "engine/time/Time.h"
#include "game/core/Cage.h"
#include "game/core/CageController.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "game/ui/UIManager.h"
#include "tests/support/SceneTestContext.h"

namespace {

constexpr int kSeed = 7233;

struct Game2Match {
  Game2Match() {
    fbtest::RegisterAll();
    fbtest::ResetEngineStatics();
    o.seed = kSeed;
    o.start = "kid";
    o.autopilot = true;
    o.logLevel = "error";
    driver = std::make_unique<fb::app::MatchDriver>(o);
    std::string error;
    ok = fb::app::SetUpMatch(o, *driver, error);
    fb::Log::ClearSinks();
    fb::Screen::SetSize(1280, 720);
    ok = ok && fb::SceneManager::LoadImmediately("Game2");
  }
  ~Game2Match() {
    fb::SceneManager::CancelPendingLoad();
    fb::SceneManager::Unload();
    fbtest::ResetEngineStatics();
  }
  // Frames until `done` holds or the match is over; false if it never held.
  template <class F>
  bool StepUntil(F done) {
    while (driver->frames() < 60 * 400 && !driver->MatchOver()) {
      driver->Step(o.dt);
      if (done()) return true;
    }
    return false;
  }
  fb::Character* player() { return fb::GameController::instance->player.get(); }
  bool PlayerWaits() {
    const auto& line = fb::CageController::instance->waiting();
    return std::find(line.begin(), line.end(), fb::GameController::instance->player) != line.end();
  }
  bool NoticeShown() {
    return fb::UIManager::instance->indicatorCageWait->gameObject()->activeInHierarchy();
  }

  fb::app::Options o;
  std::unique_ptr<fb::app::MatchDriver> driver;
  bool ok = false;
};

TEST(FullCagesOnGame2, the_players_kid_waits_for_the_first_cage_that_frees) {
  Game2Match m;
  ASSERT_TRUE(m.ok);
  ASSERT_TRUE(m.StepUntil([&] { return fb::CageController::instance && m.PlayerWaits(); }))
      << "on seed " << kSeed << " every cage is no longer full when the player's kid is caged";
  const auto& cages = fb::CageController::instance->cageList;
  ASSERT_EQ(cages.size(), 3u);
  for (const auto& c : cages) EXPECT_TRUE(c->isFull);
  EXPECT_TRUE(m.player()->IsDead());
  EXPECT_TRUE(m.NoticeShown());
  const glm::vec3 fell = m.player()->transform().position();
  const float waitFrom = fb::Time::time;

  ASSERT_TRUE(m.StepUntil([&] { return !m.PlayerWaits(); }));
  const float placedAt = fb::Time::time;
  EXPECT_GT(placedAt - waitFrom, 1.0f) << "it waited for a cage to free";
  EXPECT_LT(placedAt - waitFrom, 7.0f);
  EXPECT_TRUE(m.player()->IsDead());
  EXPECT_FALSE(m.NoticeShown());
  EXPECT_TRUE(fb::UIManager::instance->cageIndicator->gameObject()->activeSelf());
  const glm::vec3 in = m.player()->transform().position();
  EXPECT_GT(glm::distance(in, fell), 0.5f);
  const bool inACage = std::any_of(cages.begin(), cages.end(), [&](const auto& c) {
    return glm::distance(c->posToplaceChild->transform().position(), in) < 1e-4f;
  });
  EXPECT_TRUE(inACage);

  ASSERT_TRUE(m.StepUntil([&] { return !m.player()->IsDead(); }));
  EXPECT_NEAR(fb::Time::time - placedAt, fb::CageController::kReleaseTime, 2 * m.o.dt);
}

}  // namespace

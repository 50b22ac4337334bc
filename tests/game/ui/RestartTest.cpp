// Restarting the real map from its result panel, again and again.
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/runtime/SceneManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UISystem.h"
#include "game/core/GameController.h"
#include "game/ui/UIManager.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fb::UIManager;
using fbtest::SceneTestContext;

// Points scene names at the game's own assets and puts the old directory back afterwards.
class MapDirectory {
 public:
  MapDirectory() : _old(fb::SceneManager::sceneDirectory()) {
    fb::SceneManager::SetSceneDirectory(std::string(FUSEBOX_ASSET_DIR) + "/scenes");
  }
  ~MapDirectory() { fb::SceneManager::SetSceneDirectory(_old); }

 private:
  std::string _old;
};

class MapRestart : public ::testing::Test {
 protected:
  void SetUp() override {
    fb::Input::Reset();
    fb::UISystem::Reset();
  }
  void TearDown() override {
    fb::SceneManager::Unload();
    fb::Input::Reset();
  }

  // A press and a release of the primary pointer on the middle of the object's button.
  void Tap(const char* objectName) {
    fb::GameObject* go = ctx.Find(objectName);
    ASSERT_NE(go, nullptr) << objectName;
    ASSERT_TRUE(go->GetComponent<fb::Button>()->clickable()) << objectName << " cannot be pressed";
    const glm::vec2 at = go->GetComponent<fb::RectTransform>()->ScreenRect().center();
    fb::Input::Frame({{fb::PointerEvent::Down, at}, {fb::PointerEvent::Up, at}});
    ctx.Step(1);
    fb::Input::Frame({});
  }

  // From the side-selection screen to the result panel: pick a side on the turntable, start,
  // and let the clock run out (a win for the maniac side), then wait a frame so the panel's
  // restart button is wired. The panel is filled exactly once: a handler left over from an
  // earlier map would fill it again.
  void PlayToTheResultPanel(bool asManiac) {
    ctx.Step(1);
    ctx.log->lines.clear();
    if (asManiac) Tap("btnRight");
    Tap(asManiac ? "btnManiac" : "btnKid");
    ASSERT_TRUE(fb::GameController::instance->gameStarted)
        << "the side button did not start a match";
    // The map's HUD is wired: the menu gave way to the match display, which shows the clock,
    // the stage and one marker per generator of the stage.
    ctx.Step(1);
    EXPECT_FALSE(ctx.Find("Menu")->activeSelf());
    EXPECT_TRUE(ctx.Find("Hud")->activeSelf());
    EXPECT_EQ(ctx.Get<fb::Text>("timeText")->text,
              std::to_string(static_cast<int>(UIManager::instance->gameTime)));
    EXPECT_EQ(ctx.Get<fb::Text>("stageText")->text, "Stage: Generation");
    EXPECT_EQ(ctx.Find("Markers")->transform().childCount(),
              fb::GameController::instance->countGenerationStage);
    UIManager::instance->timer = 0.05f;
    for (int i = 0; i < 10 && !ctx.Find("GameOver")->activeSelf(); ++i) ctx.Step(1);
    ASSERT_TRUE(ctx.Find("GameOver")->activeSelf()) << "the result panel never opened";
    EXPECT_EQ(ctx.Get<fb::Text>("lblState")->text, asManiac ? "ПОБЕДА" : "ПРОИГРЫШ");
    EXPECT_EQ(ctx.log->Count(asManiac ? "Set True" : "Set False"), 1u);
    EXPECT_EQ(ctx.log->CountPrefix("Set "), 1u);
    EXPECT_FALSE(ctx.Find("Hud")->activeSelf());
    ctx.Step(1);
  }

  static void ExpectOneHandlerEach(const std::string& when) {
    EXPECT_EQ(UIManager::onStartGame.size(), 1u) << when;
    EXPECT_EQ(UIManager::onWinNewGame.size(), 1u) << when;
    EXPECT_EQ(UIManager::onEndGame.size(), 1u) << when;
  }

  SceneTestContext ctx;
  MapDirectory dir;
};

TEST_F(MapRestart, ten_restarts_reload_game2_and_leave_one_handler_in_each_static_list) {
  const fb::LoadResult first = fb::SceneManager::LoadImmediately("Game2");
  ASSERT_TRUE(first.error.reason.empty()) << first.error.message();
  ExpectOneHandlerEach("first load");

  for (int round = 0; round < 10; ++round) {
    const std::string when = "restart " + std::to_string(round + 1);
    PlayToTheResultPanel(round % 2 == 1);
    if (HasFatalFailure()) return;
    const fb::Ref<UIManager> before = UIManager::instance;
    Tap("restart");
    // The reload waits for the start of the next frame.
    EXPECT_TRUE(fb::SceneManager::pendingLoad()) << when;
    ctx.Step(1);
    ASSERT_EQ(ctx.scene().name(), "Game2") << when;
    ASSERT_TRUE(UIManager::instance) << when;
    EXPECT_FALSE(before) << when << ": the map was not reloaded";
    EXPECT_FALSE(fb::GameController::instance->gameStarted) << when;
    EXPECT_FALSE(ctx.Find("GameOver")->activeSelf()) << when << ": a fresh map opens on the menu";
    ExpectOneHandlerEach(when);
  }

  // Each handler is the new manager's own: the buttons of the fresh map still start a match.
  ctx.Step(1);
  Tap("btnKid");
  EXPECT_TRUE(fb::GameController::instance->gameStarted);
}

}  // namespace

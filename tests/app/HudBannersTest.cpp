// The screen's messages in one place over a table of screen shapes (pixels of a desktop window
// and of a 390 x 844 phone at three pixels per CSS pixel, both ways up): on the real map no two
// of the messages (the stage, the maniac's warning, the cage ring, the window's banner) overlap,
// nor does the banner cover any of the match display's top parts (clock, counters, score),
// whatever of them shows; over the result panel a banner stays clear of the outcome word.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/headless/HudBanners.h"
#include "engine/camera/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/runtime/SceneManager.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/core/GameController.h"
#include "game/ui/GameOverMenu.h"
#include "game/ui/UIManager.h"
#include "tests/support/SceneTestContext.h"

namespace {

struct Shape {
  const char* name;
  int w, h;
};

// A rectangle in pixels from the top left of the screen.
struct Box {
  std::string what;
  float x0, y0, x1, y1;
};

Box BoxOf(const std::string& what, const fb::Behaviour* b) {
  const fb::RectTransform::Rect r = b->GetComponent<fb::RectTransform>()->ScreenRect();
  const float h = static_cast<float>(fb::Screen::height());
  return {what, r.min.x, h - r.max.y, r.max.x, h - r.min.y};
}

Box BoxOf(const std::string& what, const fb::GameObject* go) {
  return BoxOf(what, go->GetComponent<fb::RectTransform>());
}

bool Overlap(const Box& a, const Box& b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// The largest one-line banner on this screen: its letters at most a twenty-second of the height
// or a sixteenth of the width, padded by 0.4 of that above and below, and up to nine tenths of
// the width across (a wrapped line).
Box BannerAt(float top) {
  const float w = static_cast<float>(fb::Screen::width());
  const float h = static_cast<float>(fb::Screen::height());
  return {"banner", w * 0.05f, top, w * 0.95f, top + 1.8f * std::min(h / 22.0f, w / 16.0f)};
}

class HudBanners : public ::testing::TestWithParam<Shape> {
 protected:
  void SetUp() override {
    fb::Screen::SetSize(GetParam().w, GetParam().h);
    ctx.SetDrawn(true);
    const std::string old = fb::SceneManager::sceneDirectory();
    fb::SceneManager::SetSceneDirectory(std::string(FUSEBOX_ASSET_DIR) + "/scenes");
    ASSERT_TRUE(static_cast<bool>(fb::SceneManager::LoadImmediately("Game2")));
    fb::SceneManager::SetSceneDirectory(old);
    ctx.Step(1);
  }
  void TearDown() override { fb::Screen::SetSize(1280, 720); }
  fbtest::SceneTestContext ctx{1.0f / 60.0f, 3};
};

TEST_P(HudBanners, never_stand_two_in_one_place) {
  fb::UIManager::instance->StartGame(false);
  ctx.Step(2);
  fb::UIManager& ui = *fb::UIManager::instance;
  fb::Scene& scene = ctx.scene();
  // Everything of the top at once: the warning and the cage ring as the match shows them.
  ui.indicatorManiacClose->gameObject()->SetActive(true);
  ui.cageIndicator->gameObject()->SetActive(true);
  std::vector<Box> top = {BoxOf("clock", scene.Find("clockBack")),
                          BoxOf("stage", ui.stageText.get()),
                          BoxOf("maniac warning", ui.indicatorManiacClose.get()),
                          BoxOf("cage ring", ui.cageIndicator.get()),
                          BoxOf("counters", scene.Find("countersBack")),
                          BoxOf("score", scene.Find("scoreBack"))};
  // The messages' column and the cage ring keep apart (where the corners stand on a narrow
  // screen is the layout's business, not the messages').
  for (size_t i = 1; i < 4; ++i)
    for (size_t j = i + 1; j < 4; ++j)
      EXPECT_FALSE(Overlap(top[i], top[j])) << top[i].what << " and " << top[j].what << " overlap";
  top.push_back(BannerAt(fb::app::BannersTop()));
  for (size_t i = 0; i + 1 < top.size(); ++i)
    EXPECT_FALSE(Overlap(top[i], top.back())) << top[i].what << " and the banner overlap";
  EXPECT_LT(top.back().y1, static_cast<float>(GetParam().h) * 0.5f)
      << "the banners are pushed into the middle of the screen";

  // Without the ring and the warning, the banners come up under what is left, and cover nothing
  // still; with the warning back, they go under it again.
  ui.cageIndicator->gameObject()->SetActive(false);
  ui.indicatorManiacClose->gameObject()->SetActive(false);
  const Box up = BannerAt(fb::app::BannersTop());
  EXPECT_LT(up.y0, top[2].y1);
  for (const Box& b : {top[0], top[1], top[4], top[5]})
    EXPECT_FALSE(Overlap(b, up)) << b.what << " and the banner overlap";
  ui.indicatorManiacClose->gameObject()->SetActive(true);
  EXPECT_GE(fb::app::BannersTop(), top[2].y1);
}

TEST_P(HudBanners, over_the_result_panel_a_banner_stays_above_the_outcome_word) {
  fb::UIManager::instance->StartGame(false);
  ctx.Step(2);
  fb::GameController::instance->EndGame();
  ctx.Step(2);
  const fb::GameOverMenu* menu = fb::UIManager::instance->gameOverMenu.get();
  ASSERT_TRUE(menu->gameObject()->activeInHierarchy());
  const Box word = BoxOf("outcome word", menu->lblState.get());
  EXPECT_FALSE(Overlap(BannerAt(fb::app::BannersTop()), word));
}

INSTANTIATE_TEST_SUITE_P(Screens, HudBanners,
                         ::testing::Values(Shape{"desktop", 1280, 720},
                                           Shape{"phone_portrait", 1170, 2532},
                                           Shape{"phone_landscape", 2532, 1170}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// The map's menu, HUD and result panel laid out on a table of screens, phones upright and
// sideways, a tablet and desktop windows, each with the safe area its kind has (a notch, the
// system's bars): from the UI model's own rectangles, no picture. On every screen the menu's
// title, buttons and arrows, and the corner kept for the Settings button, neither overlap nor
// leave the safe area; nor do the HUD's clock, counters, markers, stage, warning and notice; nor
// the result panel's parts the screen.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/camera/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/runtime/SceneManager.h"
#include "engine/ui/RectTransform.h"
#include "game/core/GameController.h"
#include "game/ui/GameOverMenu.h"
#include "game/ui/UIManager.h"
#include "tests/support/ParamName.h"
#include "tests/support/SceneTestContext.h"

namespace {

using Rect = fb::RectTransform::Rect;

struct ScreenCase {
  const char* name;
  int width, height;               // CSS pixels (window units)
  float dpr;                       // device pixels per CSS pixel
  float top, right, bottom, left;  // safe-area insets, CSS pixels
};

constexpr ScreenCase kScreens[] = {
    {"phone_360x780", 360, 780, 3, 40, 0, 24, 0},
    {"phone_390x844", 390, 844, 3, 47, 0, 34, 0},
    {"phone_412x915", 412, 915, 2.625f, 32, 0, 24, 0},
    {"tablet_768x1024", 768, 1024, 2, 24, 0, 20, 0},
    {"phone_landscape_844x390", 844, 390, 3, 0, 47, 21, 47},
    {"desktop_1280x720", 1280, 720, 1, 0, 0, 0, 0},
    {"ultrawide_2560x1080", 2560, 1080, 1, 0, 0, 0, 0},
};

// The corner the Settings button takes (drawn over the menu by the window, not in the scene):
// CSS pixels from the safe area's top right, its margin included.
constexpr float kSettingsWidth = 150, kSettingsHeight = 80;

bool Overlap(const Rect& a, const Rect& b) {
  constexpr float e = 0.5f;  // touching edges are not an overlap
  return a.min.x < b.max.x - e && b.min.x < a.max.x - e && a.min.y < b.max.y - e &&
         b.min.y < a.max.y - e;
}
bool Inside(const Rect& inner, const Rect& outer) {
  constexpr float e = 0.5f;
  return inner.min.x >= outer.min.x - e && inner.min.y >= outer.min.y - e &&
         inner.max.x <= outer.max.x + e && inner.max.y <= outer.max.y + e;
}
std::string Text(const Rect& r) {
  return "(" + std::to_string(static_cast<int>(r.min.x)) + ", " +
         std::to_string(static_cast<int>(r.min.y)) + ")-(" +
         std::to_string(static_cast<int>(r.max.x)) + ", " +
         std::to_string(static_cast<int>(r.max.y)) + ")";
}

class ScreenLayout : public ::testing::TestWithParam<ScreenCase> {
 protected:
  void SetUp() override {
    const ScreenCase& s = GetParam();
    const int w = static_cast<int>(s.width * s.dpr + 0.5f),
              h = static_cast<int>(s.height * s.dpr + 0.5f);
    fb::Screen::SetSize(w, h);
    fb::Screen::SetSafeArea(s.left / s.width, s.bottom / s.height, 1 - s.right / s.width,
                            1 - s.top / s.height);
    const std::string old = fb::SceneManager::sceneDirectory();
    fb::SceneManager::SetSceneDirectory(std::string(FUSEBOX_ASSET_DIR) + "/scenes");
    loaded = static_cast<bool>(fb::SceneManager::LoadImmediately("Game2"));
    fb::SceneManager::SetSceneDirectory(old);
    ASSERT_TRUE(loaded);
    ctx.Step(1);
    safe = {{s.left * s.dpr, s.bottom * s.dpr},
            {static_cast<float>(w) - s.right * s.dpr, static_cast<float>(h) - s.top * s.dpr}};
    screen = {{0, 0}, {static_cast<float>(w), static_cast<float>(h)}};
  }
  void TearDown() override {
    fb::Screen::SetSize(1280, 720);
    fb::Screen::SetSafeArea(0, 0, 1, 1);
  }

  Rect Of(const char* name) {
    fb::GameObject* go = ctx.Find(name);
    EXPECT_NE(go, nullptr) << name;
    auto* rt = go ? go->GetComponent<fb::RectTransform>() : nullptr;
    return rt ? rt->ScreenRect() : Rect{};
  }
  // Every pair apart, every one inside `within`.
  static void ExpectApartAndInside(const std::vector<std::pair<std::string, Rect>>& parts,
                                   const Rect& within, const char* area) {
    for (size_t i = 0; i < parts.size(); ++i) {
      EXPECT_TRUE(Inside(parts[i].second, within)) << parts[i].first << " " << Text(parts[i].second)
                                                   << " leaves the " << area << " " << Text(within);
      for (size_t j = i + 1; j < parts.size(); ++j)
        EXPECT_FALSE(Overlap(parts[i].second, parts[j].second))
            << parts[i].first << " " << Text(parts[i].second) << " overlaps " << parts[j].first
            << " " << Text(parts[j].second);
    }
  }

  fbtest::SceneTestContext ctx;
  bool loaded = false;
  Rect safe{}, screen{};
};

TEST_P(ScreenLayout, the_menu_keeps_title_buttons_and_arrows_apart_inside_the_safe_area) {
  const ScreenCase& s = GetParam();
  const Rect settings{{safe.max.x - kSettingsWidth * s.dpr, safe.max.y - kSettingsHeight * s.dpr},
                      safe.max};
  const Rect banner = Of("titleBack");
  EXPECT_TRUE(Inside(Of("title"), banner)) << "the title on its banner";
  EXPECT_TRUE(Inside(Of("subtitle"), banner)) << "the subtitle on the banner";
  ExpectApartAndInside({{"the title's banner", banner},
                        {"the kid side's button", Of("btnKid")},
                        {"the difficulty button", Of("btnDifficulty")},
                        {"the left arrow", Of("btnLeft")},
                        {"the right arrow", Of("btnRight")},
                        {"the Settings button's corner", settings}},
                       safe, "safe area");
  // The maniac side's button takes the kid's place.
  EXPECT_EQ(Text(Of("btnManiac")), Text(Of("btnKid")));
}

TEST_P(ScreenLayout, the_hud_keeps_its_parts_apart_inside_the_safe_area) {
  fb::GameController::instance->StartGame(false);
  ctx.Step(2);
  fb::GameObject* warning = ctx.Find("maniacClose");
  ASSERT_NE(warning, nullptr);
  warning->SetActive(true);
  fb::UIManager::instance->CageWait(true);
  const Rect clock = Of("clockBack");
  EXPECT_TRUE(Inside(Of("timeText"), clock)) << "the clock's figures on its backing";
  ExpectApartAndInside({{"the clock", clock},
                        {"the stage", Of("stageText")},
                        {"the stage markers", Of("Markers")},
                        {"the kids counter", Of("lblNumKids")},
                        {"the repairs counter", Of("lblNumRepaired")},
                        {"the score", Of("lblScore")},
                        {"the maniac warning", Of("maniacClose")},
                        {"the full cages' notice", Of("cageWait")}},
                       safe, "safe area");
}

TEST_P(ScreenLayout, the_result_panel_keeps_its_parts_apart_on_the_screen) {
  fb::UIManager::instance->gameOverMenu->Show(true, false, 300, 120, 150);
  ctx.Step(1);
  ExpectApartAndInside({{"the outcome", Of("lblState")},
                        {"the side's picture", Of("imgPlayer")},
                        {"the maniac's caption", Of("maniacCaption")},
                        {"the kids' caption", Of("kidsCaption")},
                        {"the maniac's score", Of("lblManiacScore")},
                        {"the kids' score", Of("lblKidsScore")},
                        {"the reward's caption", Of("rewardCaption")},
                        {"the reward", Of("lblReward")},
                        {"the restart button", Of("restart")}},
                       screen, "screen");
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenLayout, ::testing::ValuesIn(kScreens), fbtest::ParamName());

}  // namespace

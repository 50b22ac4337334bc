// What the page's tests read of the screen, from the real map: the menu's buttons with their
// rectangles and words in the language drawn, the characters with the maniac's hat, and in a
// kid's match the player's mark over the player's kid.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "app/window/UiSnapshot.h"
#include "engine/camera/Camera.h"
#include "engine/runtime/SceneManager.h"
#include "engine/ui/Words.h"
#include "game/ui/UIManager.h"
#include "tests/support/SceneTestContext.h"

namespace {

using nlohmann::json;

json Named(const json& list, const std::string& name) {
  for (const json& e : list)
    if (e.value("name", "") == name) return e;
  return nullptr;
}

class UiSnapshot : public ::testing::Test {
 protected:
  void SetUp() override {
    fb::Screen::SetSize(1170, 2532);
    ctx.SetDrawn(true);
    const std::string old = fb::SceneManager::sceneDirectory();
    fb::SceneManager::SetSceneDirectory(std::string(FUSEBOX_ASSET_DIR) + "/scenes");
    ASSERT_TRUE(static_cast<bool>(fb::SceneManager::LoadImmediately("Game2")));
    fb::SceneManager::SetSceneDirectory(old);
    ctx.Step(1);
  }
  void TearDown() override {
    fb::Screen::SetSize(1280, 720);
    fb::Words::SetCurrent(fb::Language::English);
  }
  // The phone's 390 x 844 CSS pixels at three pixels each.
  json Take() {
    return json::parse(fb::app::UiSnapshot(fb::SceneManager::active(), {1170, 2532}, {390, 844},
                                           /*keyboard=*/false));
  }
  fbtest::SceneTestContext ctx{1.0f / 60.0f, 3};
};

TEST_F(UiSnapshot, names_the_menus_buttons_in_css_pixels_and_the_language_drawn) {
  json s = Take();
  EXPECT_EQ(s["language"], "en");
  EXPECT_FLOAT_EQ(s["screen"]["pixelRatio"].get<float>(), 3.0f);
  const json kid = Named(s["ui"], "btnKid");
  ASSERT_FALSE(kid.is_null());
  EXPECT_TRUE(kid["button"].get<bool>());
  EXPECT_TRUE(kid["shown"].get<bool>());
  EXPECT_GT(kid["h"].get<float>(), 48.0f);
  EXPECT_LT(kid["y"].get<float>() + kid["h"].get<float>(), 844.0f);
  EXPECT_EQ(Named(s["ui"], "btnKid_label")["words"], "Play as a kid");
  fb::Words::SetCurrent(fb::Language::Russian);
  s = Take();
  EXPECT_EQ(s["language"], "ru");
  EXPECT_EQ(Named(s["ui"], "btnKid_label")["words"], "Играть за ребёнка");
  EXPECT_EQ(Named(s["ui"], "btnKid_label")["text"], "Play as a kid") << "the held text stays";
}

TEST_F(UiSnapshot, shows_the_maniacs_hat_and_the_players_mark_over_its_kid) {
  fb::UIManager::instance->StartGame(false);
  ctx.Step(30);
  const json s = Take();
  int players = 0;
  for (const json& c : s["characters"]) {
    EXPECT_EQ(c["hat"].get<bool>(), c["maniac"].get<bool>()) << c["name"];
    if (!c["player"].get<bool>()) continue;
    ++players;
    const json mark = Named(s["ui"], "PlayerMark");
    ASSERT_FALSE(mark.is_null());
    EXPECT_TRUE(mark["shown"].get<bool>());
    EXPECT_EQ(mark["follows"], c["name"]);
    // Over the head (the mark stands higher, so perspective moves it a little), above it.
    const float mx = mark["x"].get<float>() + mark["w"].get<float>() / 2;
    EXPECT_NEAR(mx, c["head"]["x"].get<float>(), mark["w"].get<float>() / 2);
    EXPECT_LT(mark["y"].get<float>() + mark["h"].get<float>(), c["head"]["y"].get<float>());
  }
  EXPECT_EQ(players, 1);
}

}  // namespace

/*
 * Opens the match result panel with chosen outcomes and checks what it displays. Show activates
 * the hidden panel, picks the outcome word and pictures from its two flags, writes the three
 * numbers as text and logs one line. It works before any frame has run, but the restart button
 * needs a frame after the panel opens before a click has an effect. Scenes with unset references
 * check that Show skips what is absent.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/runtime/SceneManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/ui/GameOverMenu.h"
#include "tests/support/ParamName.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fb::GameOverMenu;
using fbtest::SceneTestContext;

// The panel starts inactive, as Show is what opens it. Its fields refer to the child objects by
// id, and the four sprite names are plain strings that the tests compare directly.
const char* kPanel = R"({"objects": [
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"id": "panel", "name": "Result", "active": false, "components": [{"type": "RectTransform"},
      {"type": "GameOverMenu", "imgPlayer": "@side", "imgLines": "@lines", "lblState": "@state",
       "lblManiacScore": "@maniacScore", "lblKidsScore": "@kidsScore", "lblReward": "@reward",
       "maniacSprite": "icon-maniac", "kidsSprite": "icon-kid", "winLines": "icon-win", "looseLines": "icon-loss"}],
     "children": [
       {"id": "side", "name": "Side", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
       {"id": "lines", "name": "Lines", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
       {"id": "state", "name": "State", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
       {"id": "maniacScore", "name": "ManiacScore", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
       {"id": "kidsScore", "name": "KidsScore", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
       {"id": "reward", "name": "Reward", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
       {"id": "restart", "name": "Restart", "components": [{"type": "RectTransform"}, {"type": "Button"},
         {"type": "Panel", "restartButt": "@restart"}]}
     ]}]}
]})";

// One call of Show and what it must produce: the two flags and three numbers go in, the strings
// are the expected results.
struct ShowRow {
  const char* name;
  bool win, maniac;
  int maniacScore, kidsScore, reward;
  const char* state;
  const char* lines;
  const char* side;
  // Follows the maniac flag, not the win flag: a losing maniac still logs "Set True".
  const char* logLine;
};

class ResultPanel : public ::testing::TestWithParam<ShowRow> {};

TEST_P(ResultPanel, shows_outcome_pictures_and_numbers) {
  const ShowRow& r = GetParam();
  SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadText(kPanel));
  GameOverMenu* menu = ctx.Get<GameOverMenu>("Result");
  EXPECT_FALSE(ctx.Find("Result")->activeSelf());
  menu->Show(r.win, r.maniac, r.maniacScore, r.kidsScore, r.reward);

  EXPECT_TRUE(ctx.Find("Result")->activeSelf());
  EXPECT_EQ(ctx.Get<fb::Text>("State")->text, r.state);
  EXPECT_EQ(ctx.Get<fb::Image>("Lines")->sprite, r.lines);
  EXPECT_EQ(ctx.Get<fb::Image>("Side")->sprite, r.side);
  EXPECT_EQ(ctx.Get<fb::Text>("ManiacScore")->text, std::to_string(r.maniacScore));
  EXPECT_EQ(ctx.Get<fb::Text>("KidsScore")->text, std::to_string(r.kidsScore));
  EXPECT_EQ(ctx.Get<fb::Text>("Reward")->text, std::to_string(r.reward));
  // Asserted before the loop, because with no matching line the loop would check nothing and pass.
  ASSERT_EQ(ctx.log->Count(r.logLine), 1u);
  for (const auto& l : ctx.log->lines)
    if (l.text == r.logLine) {
      EXPECT_EQ(l.level, fb::LogLevel::Info);
      // The line is logged against the side picture, so its context names that object and
      // component.
      EXPECT_EQ(l.context, "Side (Image)");
    }
}

// win selects the outcome word and the lines picture, maniac selects the side picture and the log
// line. The rows change them separately: maniac_loses and negative_score share the loss but differ
// in side.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, ResultPanel,
    ::testing::Values(ShowRow{"kid_wins", true, false, 300, 120, 150, "ПОБЕДА", "icon-win",
                              "icon-kid", "Set False"},
                      ShowRow{"maniac_loses", false, true, 0, 0, 100, "ПРОИГРЫШ", "icon-loss",
                              "icon-maniac", "Set True"},
                      ShowRow{"negative_score", false, false, -5, -1200, 100, "ПРОИГРЫШ",
                              "icon-loss", "icon-kid", "Set False"}),
    fbtest::ParamName());

TEST(ResultPanel, negative_numbers_print_with_a_minus_sign) {
  SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadText(kPanel));
  ctx.Get<GameOverMenu>("Result")->Show(true, true, -5, 0, 150);
  // A literal is expected here, whereas the table above derives its number strings with
  // std::to_string.
  EXPECT_EQ(ctx.Get<fb::Text>("ManiacScore")->text, "-5");
}

TEST(ResultPanel, second_show_overwrites_the_first) {
  SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadText(kPanel));
  GameOverMenu* menu = ctx.Get<GameOverMenu>("Result");
  menu->Show(true, false, 300, 120, 150);
  // Both flags and all three numbers differ from the first call, so a value left over from it
  // would show up in the checks below.
  menu->Show(false, true, 7, 8, 100);
  EXPECT_EQ(ctx.Get<fb::Text>("State")->text, "ПРОИГРЫШ");
  EXPECT_EQ(ctx.Get<fb::Image>("Side")->sprite, "icon-maniac");
  EXPECT_EQ(ctx.Get<fb::Text>("Reward")->text, "100");
}

// A panel whose scene set only the outcome label still opens and names the outcome.
TEST(ResultPanel, unset_pictures_and_labels_are_skipped) {
  SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [
    {"name": "Result", "active": false, "components": [{"type": "GameOverMenu", "lblState": "@state"}],
     "children": [{"id": "state", "name": "State", "components": [{"type": "Text"}]},
                  {"id": "restart", "name": "Restart", "components": [{"type": "Panel"}]}]}]})"));
  ctx.Get<GameOverMenu>("Result")->Show(false, false, 1, 2, 100);
  ctx.Step(1);  // the restart control starts without a button
  EXPECT_TRUE(ctx.Find("Result")->activeSelf());
  EXPECT_EQ(ctx.Get<fb::Text>("State")->text, "ПРОИГРЫШ");
  // The log line is written even with no side picture set; its context is then empty.
  ASSERT_EQ(ctx.log->Count("Set False"), 1u);
  for (const auto& l : ctx.log->lines)
    if (l.text == "Set False") {
      EXPECT_EQ(l.context, "");
    }
}

TEST(ResultPanel, restart_button_requests_the_map) {
  SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadText(kPanel));
  ctx.Get<GameOverMenu>("Result")->Show(true, false, 1, 2, 150);
  ctx.Step(1);  // the panel starts and wires its button
  ctx.Get<fb::Button>("Restart")->Click();
  // The click only requests the load. No further frame runs here, so the request is still pending
  // when checked.
  EXPECT_TRUE(fb::SceneManager::pendingLoad());
}

}  // namespace

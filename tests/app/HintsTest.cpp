// First-match hints: each shows once, at its moment, one at a time, and is remembered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/headless/Hints.h"

using fb::Settings;
using fb::app::Hints;
using fb::app::MatchView;

namespace {

MatchView Playing(bool maniac) {
  MatchView v;
  v.loaded = v.playing = true;
  v.playerIsManiac = maniac;
  v.dangerDistance = 30;
  return v;
}

// Plays `seconds` of frames with `view`, collecting each hint as it appears.
void PlayFor(Hints& hints, Settings& s, const MatchView& view, float seconds,
             std::vector<std::string>& shown) {
  for (float t = 0; t < seconds; t += 0.05f) {
    if (hints.Update(view, s, 0.05f)) shown.push_back(hints.text());
  }
}

}  // namespace

TEST(HintsTest, a_kids_first_match_shows_each_hint_at_its_moment_and_once) {
  Hints hints;
  Settings s;
  std::vector<std::string> shown;
  MatchView v = Playing(false);
  PlayFor(hints, s, MatchView{}, 2, shown);  // the menu: nothing
  EXPECT_TRUE(shown.empty());
  PlayFor(hints, s, v, 20, shown);
  v.playerCaged = true;
  PlayFor(hints, s, v, 10, shown);
  v.playerCaged = false;
  v.exitsOpen = true;
  PlayFor(hints, s, v, 10, shown);
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "Drag anywhere to run", "Stand next to a generator to repair it",
                       "You are caged: you will be free soon", "The exits are open: run!"}));
  EXPECT_EQ(s.hintsSeen, (std::vector<std::string>{"kid.run", "generator", "caged", "exits"}));
  // The next match (a fresh director, the same settings) shows none of them.
  Hints next;
  shown.clear();
  PlayFor(next, s, Playing(false), 20, shown);
  EXPECT_TRUE(shown.empty());
}

TEST(HintsTest, the_maniac_side_has_its_own_first_match) {
  Settings s;
  s.MarkHintSeen("kid.run");  // a kid's match was played already
  Hints hints;
  std::vector<std::string> shown;
  PlayFor(hints, s, Playing(true), 20, shown);
  EXPECT_EQ(shown, (std::vector<std::string>{"Drag anywhere to run", "Touch a kid to catch it"}));
}

TEST(HintsTest, one_hint_at_a_time_each_for_its_full_time_fading_in_and_out) {
  Hints hints;
  Settings s;
  MatchView v = Playing(false);
  ASSERT_TRUE(hints.Update(v, s, 0.0f));
  EXPECT_EQ(hints.text(), "Drag anywhere to run");
  EXPECT_FLOAT_EQ(hints.opacity(), 0.0f);
  v.playerCaged = true;  // due, but must wait its turn
  float t = 0;
  while (t + 0.05f < Hints::kShowSeconds) {
    EXPECT_FALSE(hints.Update(v, s, 0.05f));
    t += 0.05f;
    EXPECT_EQ(hints.text(), "Drag anywhere to run") << "at " << t << " s";
    if (t > Hints::kFadeSeconds && t < Hints::kShowSeconds - Hints::kFadeSeconds) {
      EXPECT_FLOAT_EQ(hints.opacity(), 1.0f);
    }
  }
  EXPECT_TRUE(hints.Update(v, s, 0.1f));
  EXPECT_EQ(hints.text(), "You are caged: you will be free soon");
}

TEST(HintsTest, the_match_ending_takes_the_hint_away_and_show_again_brings_them_back) {
  Hints hints;
  Settings s;
  ASSERT_TRUE(hints.Update(Playing(false), s, 0.0f));
  MatchView over;
  over.loaded = over.over = true;
  EXPECT_FALSE(hints.Update(over, s, 0.05f));
  EXPECT_EQ(hints.text(), "");
  EXPECT_EQ(hints.opacity(), 0.0f);
  s.hintsSeen.clear();  // "Show hints again"
  EXPECT_TRUE(hints.Update(Playing(false), s, 0.05f));
  EXPECT_EQ(hints.text(), "Drag anywhere to run");
}

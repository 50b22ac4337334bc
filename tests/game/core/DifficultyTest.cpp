// Difficulty levels: the chosen row of the table changes only the computer players and the clock,
// for the side the player took; a level without a row changes nothing; the choice outlives a
// reload of the map.
#include <gtest/gtest.h>

#include "engine/runtime/SceneManager.h"
#include "engine/ui/Text.h"
#include "game/ai/AIKid.h"
#include "game/ai/AIManiac.h"
#include "game/core/Difficulty.h"
#include "tests/game/core/MatchFixture.h"
#include "tests/support/ParamName.h"

namespace {

using fb::Difficulty;
using fb::DifficultyLevel;
using Level = fb::Difficulty::Level;

// Restores the class-wide choice, which would otherwise leak into later tests.
struct ChosenLevel {
  explicit ChosenLevel(Level l) : saved(Difficulty::chosen) { Difficulty::chosen = l; }
  ~ChosenLevel() { Difficulty::chosen = saved; }
  Level saved;
};

// The match scene with a two-row table (Easy as a kid, Hard as the maniac) and computer players.
struct DifficultyFixture {
  fbtest::MatchFixture f;
  Difficulty* table = nullptr;
  fb::Text* label = nullptr;
  float kidSpeed[4] = {}, maniacSpeed = 0, meSpeed = 0;

  DifficultyFixture() {
    fb::Scene& scene = *fb::SceneManager::active();
    fb::GameObject* go = scene.CreateGameObject("Difficulty");
    table = go->AddComponent<Difficulty>();
    label = scene.CreateGameObject("Label")->AddComponent<fb::Text>();
    table->label = label;
    table->labelPrefix = "Level ";
    table->levels.push_back(Row(scene, "EasyKid", 0, "Easy", false));
    table->levels.push_back(Row(scene, "HardManiac", 2, "Hard", true));
    for (int i = 0; i < 4; ++i) {
      auto* ai = f.kids[i]->gameObject()->AddComponent<fb::AIKid>();
      ai->character = f.kids[i];
      kidSpeed[i] = f.kids[i]->moveSpeed;
    }
    auto* ai = f.maniac->gameObject()->AddComponent<fb::AIManiac>();
    ai->character = f.maniac;
    maniacSpeed = f.maniac->moveSpeed;
    meSpeed = f.me->moveSpeed;
    f.ctx.Step(1);  // the table starts and adds its handler to the controller's start event
  }

  static DifficultyLevel* Row(fb::Scene& scene, const char* object, int level, const char* name,
                              bool maniacSide) {
    auto* r = scene.CreateGameObject(object)->AddComponent<DifficultyLevel>();
    r->level = level;
    r->name = name;
    r->playerIsManiac = maniacSide;
    r->kidSpeed = 0.5f;
    r->maniacSpeed = 2.0f;
    r->kidReactDistance = 9.0f;
    r->maniacWait = 4.0f;
    r->maniacKnowsKidsAtExit = false;
    r->gameTime = 77.0f;
    return r;
  }
  float Clock() const { return fb::UIManager::instance->timer; }
};

struct ApplyCase {
  const char* name;
  Level level;
  bool playerIsManiac;
  bool applies;  // whether the table has a row for this level and side
};
std::ostream& operator<<(std::ostream& os, const ApplyCase& c) { return os << c.name; }

class DifficultyApply : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(DifficultyApply, changes_the_computer_players_and_the_clock_only) {
  const ApplyCase& c = GetParam();
  ChosenLevel chosen(c.level);
  DifficultyFixture d;
  const float clockBefore = d.Clock();
  d.f.gc->StartGame(c.playerIsManiac);

  const float kid = c.applies ? 0.5f : 1.0f, maniac = c.applies ? 2.0f : 1.0f;
  // As a kid, entry 0 of the roster is the player's own kid and keeps its speed.
  for (int i = c.playerIsManiac ? 0 : 1; i < 4; ++i) {
    EXPECT_FLOAT_EQ(d.f.kids[i]->moveSpeed, d.kidSpeed[i] * kid) << "kid " << i;
    EXPECT_FLOAT_EQ(d.f.kids[i]->GetComponent<fb::AIKid>()->maniacDetectDistance,
                    c.applies ? 9.0f : 6.0f);
  }
  EXPECT_FLOAT_EQ(d.f.me->moveSpeed, d.meSpeed) << "the player's kid is never changed";
  if (c.playerIsManiac) {
    EXPECT_FLOAT_EQ(d.f.maniac->moveSpeed, d.maniacSpeed) << "the player's maniac is never changed";
  } else {
    EXPECT_FLOAT_EQ(d.f.maniac->moveSpeed, d.maniacSpeed * maniac);
    const fb::AIManiac* ai = d.f.maniac->GetComponent<fb::AIManiac>();
    EXPECT_FLOAT_EQ(ai->waitAfterCatch, c.applies ? 4.0f : fb::AIManiac::kWaitAfterCatch);
    EXPECT_EQ(ai->knowsKidsAtExit, !c.applies);
  }
  EXPECT_FLOAT_EQ(d.Clock(), c.applies ? 77.0f : clockBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Difficulty, DifficultyApply,
    ::testing::Values(
        ApplyCase{"EasyAsKid", Level::Easy, false, true},
        ApplyCase{"HardAsManiac", Level::Hard, true, true},
        // Rows are per side: the Easy row for the kid side does nothing for the maniac.
        ApplyCase{"EasyAsManiacHasNoRow", Level::Easy, true, false},
        ApplyCase{"NormalHasNoRow", Level::Normal, false, false}),
    fbtest::ParamName());

TEST(Difficulty, menu_button_steps_through_the_levels_and_the_label_follows) {
  ChosenLevel chosen(Level::Normal);
  DifficultyFixture d;
  d.table->Next();
  EXPECT_EQ(Difficulty::chosen, Level::Hard);
  EXPECT_EQ(d.label->text, "Level Hard");
  d.table->Next();
  EXPECT_EQ(Difficulty::chosen, Level::Easy) << "wraps around";
  EXPECT_EQ(d.label->text, "Level Easy");
  d.table->Previous();
  EXPECT_EQ(Difficulty::chosen, Level::Hard);
}

TEST(Difficulty, choice_outlives_a_reload_of_the_map) {
  ChosenLevel chosen(Level::Normal);
  {
    DifficultyFixture d;
    d.table->Previous();
  }
  DifficultyFixture again;
  EXPECT_EQ(Difficulty::chosen, Level::Easy);
  EXPECT_EQ(again.label->text, "Level Easy")
      << "the new table shows the kept choice when it starts";
}

struct KeyCase {
  const char* key;
  bool ok;
  Level level;
};

TEST(Difficulty, command_line_keys) {
  for (KeyCase c : {KeyCase{"easy", true, Level::Easy}, KeyCase{"normal", true, Level::Normal},
                    KeyCase{"hard", true, Level::Hard}, KeyCase{"Hard", false, Level::Normal},
                    KeyCase{"", false, Level::Normal}}) {
    Level l = Level::Normal;
    EXPECT_EQ(Difficulty::FromKey(c.key, l), c.ok) << c.key;
    EXPECT_EQ(l, c.level) << c.key;
    if (c.ok) {
      EXPECT_STREQ(Difficulty::Key(l), c.key);
    }
  }
}

}  // namespace

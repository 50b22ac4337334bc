/*
 * Drives a whole match through the controller: starting on either side, scoring, escapes, repairs
 * and both endings. Tests call the controller's entry points directly, then step the scene when a
 * result needs a frame, such as the clock, the warning, the repair indicator or the removal of an
 * escaped kid. StartGame has to run before the match clock moves. The fixture's own kid pointers
 * stay fixed while the controller's roster changes, so comparing the two shows who was swapped in
 * or has left.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/runtime/SceneManager.h"
#include "engine/time/Time.h"
#include "game/control/UserInput.h"
#include "game/core/Maniac.h"
#include "game/objectives/Generator.h"
#include "game/ui/UIFollowTarget.h"
#include "tests/game/core/MatchFixture.h"
#include "tests/support/ParamName.h"

namespace {

using fbtest::MatchFixture;

// Counts the static end-of-match lists while a test runs.
struct EndListener {
  // The lists are static and outlive any one test, so the handlers are keyed by this object and
  // removed under the same key. A handler left behind would write to counters that no longer
  // exist.
  EndListener() {
    fb::UIManager::onWinNewGame.Add(this, [this] { ++wins; });
    fb::UIManager::onEndGame.Add(this, [this] { ++losses; });
  }
  ~EndListener() {
    fb::UIManager::onWinNewGame.Remove(this);
    fb::UIManager::onEndGame.Remove(this);
  }
  int wins = 0;
  int losses = 0;
};

TEST(GameController, registers_and_locks_presentation) {
  MatchFixture f;
  EXPECT_TRUE(fb::GameController::instance == f.gc);
  EXPECT_EQ(fb::Time::vSyncCount, 1);
  EXPECT_FALSE(f.gc->gameStarted);
  // Exact equality is intended: five frames without StartGame must not add even a rounding error.
  const float before = f.gc->timer();
  f.ctx.Step(5);
  EXPECT_EQ(f.gc->timer(), before) << "the clock stands still before the match";
}

// The player's kid takes slot 0 of the roster. The computer kid it replaces is only deactivated,
// so the fixture's pointer to it can still be read afterwards.
TEST(GameController, kid_side_replaces_first_kid_and_starts_match) {
  MatchFixture f;
  f.gc->StartGame(false);
  EXPECT_TRUE(f.gc->kids[0] == f.me);
  EXPECT_TRUE(f.gc->player == f.me);
  EXPECT_FALSE(f.kids[0]->gameObject()->activeSelf());
  EXPECT_TRUE(f.me->gameObject()->activeSelf());
  EXPECT_TRUE(fb::CameraFollow::instance->target == f.me->gameObject());
  EXPECT_TRUE(f.gc->gameStarted);
  EXPECT_EQ(f.Text("Stage"), "Stage: Generation");
  EXPECT_EQ(f.Text("Score"), "0");
  EXPECT_TRUE(f.ctx.Find("StartedMarker")->activeSelf());
  EXPECT_EQ(f.me->gameObject()->GetComponent<fb::UserInput>(), f.me->GetComponent<fb::UserInput>());

  // Every kid of the final roster got its own zone point.
  std::set<std::string> spots;
  // The zone points lie at plus or minus 10 on x and z, so the absolute values show that a kid
  // stands on one of them. Positions go into the set as text because glm vectors have no ordering;
  // four different texts mean that no two kids share a point.
  for (const auto& kid : f.gc->kids) {
    const glm::vec3 p = kid->transform().position();
    spots.insert(fb::ToText(p));
    EXPECT_NEAR(std::abs(p.x), 10.0f, 1e-4f);
    EXPECT_NEAR(std::abs(p.z), 10.0f, 1e-4f);
  }
  EXPECT_EQ(spots.size(), 4u);
  // The spawn log names the player's kid, so the swap into the roster has to come before the kids
  // are placed.
  EXPECT_EQ(f.ctx.log->CountPrefix("Spawn Me"), 1u);

  f.ctx.Step(3);
  EXPECT_NEAR(f.gc->timer(), 3 * f.ctx.dt(), 1e-5f);
}

TEST(GameController, maniac_side_gives_the_player_the_maniac) {
  MatchFixture f;
  f.gc->StartGame(true);
  EXPECT_TRUE(f.gc->player == f.maniac);
  EXPECT_FALSE(f.me->gameObject()->activeSelf());
  auto* input = f.maniac->GetComponent<fb::UserInput>();
  ASSERT_NE(input, nullptr);
  EXPECT_TRUE(input->character == f.maniac);
  EXPECT_TRUE(fb::CameraFollow::instance->target == f.maniac->gameObject());
  EXPECT_TRUE(f.gc->kids[0] == f.kids[0]) << "the roster is untouched";
  // Exactly one handler on each event: the pair that shows and hides the repair indicator tested
  // below.
  auto* gen = f.ctx.Get<fb::Generator>("Gen1");
  EXPECT_EQ(gen->onStartRepair.size(), 1u);
  EXPECT_EQ(gen->onStopRepair.size(), 1u);
}

// A computer kid working on a generator shows that generator's indicator to a maniac player
// (and hides it when the kid leaves); a kid player gets no such indicator.
struct RepairShownRow {
  const char* name;
  bool maniacSide;
};

class RepairIndicator : public ::testing::TestWithParam<RepairShownRow> {};

TEST_P(RepairIndicator, follows_the_kids_at_the_generator) {
  MatchFixture f;
  f.gc->StartGame(GetParam().maniacSide);
  auto* gen = f.ctx.Get<fb::Generator>("Gen1");
  auto* arrow = f.ctx.Get<fb::UIFollowTarget>("GenArrow");
  ASSERT_EQ(gen->index, 0);
  f.kids[1]->transform().SetPosition(gen->transform().position());
  f.ctx.Step(1);
  // A kid player's arrow must stay hidden and also have no target, which shows that it was not
  // merely aimed and then switched off.
  if (!GetParam().maniacSide) {
    EXPECT_FALSE(arrow->gameObject()->activeSelf());
    EXPECT_FALSE(arrow->target);
    return;
  }
  EXPECT_TRUE(arrow->gameObject()->activeSelf());
  EXPECT_TRUE(arrow->target == gen->gameObject());
  EXPECT_TRUE(arrow->player == f.maniac->gameObject());
  // Far from the generator, the next frame ends the repair and hides the arrow, but its target
  // remains set. Visibility has to be read from the active flag, not from the target.
  f.kids[1]->transform().SetPosition({30, 0, 30});
  f.ctx.Step(1);
  EXPECT_FALSE(arrow->gameObject()->activeSelf());
  EXPECT_TRUE(arrow->target == gen->gameObject()) << "hiding re-aims it all the same";
}

INSTANTIATE_TEST_SUITE_P(Sides, RepairIndicator,
                         ::testing::Values(RepairShownRow{"Maniac", true},
                                           RepairShownRow{"Kid", false}),
                         fbtest::ParamName());

// The fraction is cut off, not rounded: 12.99 shows as 12.
TEST(GameController, score_label_shows_whole_part_of_player_score) {
  MatchFixture f;
  f.gc->StartGame(false);
  f.me->SetScore(12.99f);
  EXPECT_EQ(f.Text("Score"), "12");
  f.kids[1]->SetScore(40.0f);
  EXPECT_EQ(f.Text("Score"), "12") << "only the player's score is shown";
}

TEST(GameController, score_label_shows1500_after_player_escapes) {
  MatchFixture f;
  f.gc->StartGame(false);
  f.gc->KidEscaped(f.me);
  EXPECT_EQ(f.Text("Score"), "1500");
}

// The maniac warning: strictly closer than 6 shows it.
struct WarningRow {
  const char* name;
  float distance;
  bool shown;
};

class ManiacWarning : public ::testing::TestWithParam<WarningRow> {};

TEST_P(ManiacWarning, shown_only_strictly_inside_six) {
  const WarningRow& row = GetParam();
  MatchFixture f;
  f.gc->StartGame(false);
  fb::GameObject* warning = f.ctx.Find("Warning");
  f.me->transform().SetPosition({0, 0, 0});
  f.maniac->transform().SetPosition({0, 0, 0});
  // Starting both at the same spot turns the warning on first. The second step then proves that
  // the distance switches it off, rather than that it was never on.
  f.ctx.Step(1);
  ASSERT_TRUE(warning->activeSelf());
  f.maniac->transform().SetPosition({row.distance, 0, 0});
  f.ctx.Step(1);
  EXPECT_EQ(warning->activeSelf(), row.shown);
}

INSTANTIATE_TEST_SUITE_P(Edges, ManiacWarning,
                         ::testing::Values(WarningRow{"Inside", 5.99f, true},
                                           WarningRow{"Exactly", 6.0f, false},
                                           WarningRow{"Far", 20.0f, false}),
                         fbtest::ParamName());

TEST(GameController, warning_stays_hidden_for_maniac_player) {
  MatchFixture f;
  // Switched on by hand before the start, so the final check can pass only if something turned it
  // off.
  f.ctx.Find("Warning")->SetActive(true);
  f.gc->StartGame(true);
  f.kids[1]->transform().SetPosition({0.5f, 0, 0});
  f.ctx.Step(1);
  EXPECT_FALSE(f.ctx.Find("Warning")->activeSelf());
}

TEST(GameController, player_escape_wins_before_leaving_the_map) {
  MatchFixture f;
  EndListener ends;
  f.gc->StartGame(false);
  // The fraction is dropped in the end sum: 20.5 counts as 20, giving 1500 + 1500 + 20 = 3020. The
  // maniac's 2000 is 500 for each of the four kids still present, so the end must be settled
  // before the escaping kid is removed.
  f.kids[1]->SetScore(20.5f);
  f.gc->KidEscaped(f.me);
  EXPECT_EQ(ends.wins, 1);
  EXPECT_TRUE(f.gc->gameOver);
  EXPECT_FALSE(f.gc->gameStarted);
  // All four kids, the escaping player included, were present at the end.
  EXPECT_FLOAT_EQ(f.maniac->score(), 2000.0f);
  // The escape (1500) plus the end sum of every kid (1500 + 20).
  EXPECT_EQ(f.gc->playerScore(), 3020);
  EXPECT_EQ(f.Text("ResultState"), "ПОБЕДА");
  EXPECT_TRUE(f.ctx.log->Contains("Me (Character) escaped " + fb::ToText(f.gc->timer())));
  f.ctx.Step(1);
  EXPECT_FALSE(f.gc->kids[0]) << "destroyed at the end of the frame";
  EXPECT_EQ(f.gc->kids.size(), 4u) << "but kept as an absent entry";
  EXPECT_EQ(f.gc->numEscaped, 1);
}

TEST(GameController, computer_kid_escape_does_not_end_kid_match) {
  MatchFixture f;
  EndListener ends;
  f.gc->StartGame(false);
  f.gc->KidEscaped(f.kids[1]);
  EXPECT_EQ(ends.wins + ends.losses, 0);
  EXPECT_TRUE(f.gc->gameStarted);
  EXPECT_FLOAT_EQ(f.kids[1]->score(), 1500.0f);
  // The match total takes in a computer kid's escape as well, unlike the score label, which
  // follows only the player's own character.
  EXPECT_EQ(f.gc->playerScore(), 1500);
}

TEST(GameController, fourth_escape_ends_maniac_match) {
  MatchFixture f;
  EndListener ends;
  f.gc->StartGame(true);
  for (int i = 0; i < 3; ++i) {
    f.gc->KidEscaped(f.kids[i]);
    // The frame between escapes lets the escaped kid be destroyed. Without it, the kids would
    // still be present at the end and the maniac would earn more than 500.
    f.ctx.Step(1);
  }
  EXPECT_EQ(ends.losses, 0);
  f.gc->KidEscaped(f.kids[3]);
  EXPECT_EQ(ends.losses, 1);
  EXPECT_EQ(ends.wins, 0);
  // Only the fourth kid, not yet destroyed, earned the maniac its 500.
  EXPECT_FLOAT_EQ(f.maniac->score(), 500.0f);
  // Half of the 12000 comes from the four escapes as they happen and half is added at the end. The
  // three kids already destroyed therefore still count in the total.
  EXPECT_EQ(f.gc->playerScore(), 4 * 1500 + 4 * 1500);
}

TEST(GameController, escape_after_clock_ended_only_scores) {
  MatchFixture f;
  EndListener ends;
  f.gc->StartGame(true);
  for (int i = 0; i < 3; ++i) f.gc->KidEscaped(f.kids[i]);
  f.ctx.Step(1);
  f.gc->WinGame();  // the clock ran out
  const int afterEnd = f.gc->playerScore();
  // This is the fourth escape, which would end a running match as a loss. Here the win has already
  // been counted, so it only raises the escape count to 4 and adds 1500.
  f.gc->KidEscaped(f.kids[3]);
  EXPECT_EQ(ends.wins, 1);
  EXPECT_EQ(ends.losses, 0);
  EXPECT_EQ(f.gc->numEscaped, 4);
  EXPECT_EQ(f.gc->playerScore(), afterEnd + 1500);
}

// Whichever end comes first counts; the other does nothing.
struct EndOrderRow {
  const char* name;
  bool winFirst;
};

class EndOrder : public ::testing::TestWithParam<EndOrderRow> {};

TEST_P(EndOrder, only_first_end_counts) {
  const EndOrderRow& row = GetParam();
  MatchFixture f;
  EndListener ends;
  f.gc->StartGame(false);
  // 7.9 counts as 7, and the other kids have no points. A second ending that was not ignored would
  // show up in the sums, for example as 4000 instead of 2000 for the maniac.
  f.kids[2]->SetScore(7.9f);
  if (row.winFirst) {
    f.gc->WinGame();
    f.gc->EndGame();
  } else {
    f.gc->EndGame();
    f.gc->WinGame();
  }
  EXPECT_EQ(ends.wins, row.winFirst ? 1 : 0);
  EXPECT_EQ(ends.losses, row.winFirst ? 0 : 1);
  EXPECT_FLOAT_EQ(f.maniac->score(), 2000.0f);
  EXPECT_EQ(f.gc->playerScore(), 7);
  EXPECT_EQ(f.Text("ResultState"), row.winFirst ? "ПОБЕДА" : "ПРОИГРЫШ");
  const float stopped = f.gc->timer();
  f.ctx.Step(2);
  EXPECT_EQ(f.gc->timer(), stopped);
}

INSTANTIATE_TEST_SUITE_P(Orders, EndOrder,
                         ::testing::Values(EndOrderRow{"WinThenEnd", true},
                                           EndOrderRow{"EndThenWin", false}),
                         fbtest::ParamName());

TEST(GameController, fourth_repair_opens_every_exit_and_again_after) {
  MatchFixture f;
  f.gc->StartGame(false);
  // Progress is counted by calls, so a null generator is enough here and the scene's single
  // generator does not matter. The number in the log is the count before the call, hence "Repaired
  // 2" for the third one.
  for (int i = 0; i < 3; ++i) f.gc->GeneratorRepaired(nullptr);
  EXPECT_FALSE(f.Exit(1)->active);
  EXPECT_FALSE(f.Exit(2)->active);
  EXPECT_EQ(f.ctx.log->CountPrefix("Here "), 0u);
  EXPECT_TRUE(f.ctx.log->Contains("Repaired 2 " + fb::ToText(f.gc->timer())));
  f.gc->GeneratorRepaired(nullptr);
  EXPECT_TRUE(f.Exit(1)->active);
  EXPECT_TRUE(f.Exit(2)->active);
  EXPECT_TRUE(f.ctx.Find("Block1")->activeSelf());
  EXPECT_TRUE(f.ctx.log->Contains("Here False"));
  // The count has no cap at four: a fifth repair raises it to 5 and runs the exit opening again,
  // with a second log line.
  f.gc->GeneratorRepaired(nullptr);
  EXPECT_EQ(f.ctx.log->Count("Here False"), 2u);
  EXPECT_EQ(f.gc->numRepaired, 5);
}

TEST(GameController, is_kid_follows_the_roster) {
  MatchFixture f;
  EXPECT_TRUE(f.gc->IsKid(f.kids[0]));
  EXPECT_FALSE(f.gc->IsKid(f.me));
  EXPECT_FALSE(f.gc->IsKid(f.maniac));
  f.gc->StartGame(false);
  EXPECT_TRUE(f.gc->IsKid(f.me));
  EXPECT_FALSE(f.gc->IsKid(f.kids[0]));
}

TEST(GameController, kid_side_with_empty_roster_starts_with_the_player_alone) {
  MatchFixture f;
  // With no slot 0 to replace, the player's kid has to be added to the roster instead.
  f.gc->kids.clear();
  f.gc->StartGame(false);
  ASSERT_EQ(f.gc->kids.size(), 1u);
  EXPECT_TRUE(f.gc->kids[0] == f.me);
  EXPECT_TRUE(f.gc->player == f.me);
  EXPECT_TRUE(f.gc->gameStarted);
  EXPECT_TRUE(f.me->gameObject()->activeSelf());
}

}  // namespace

// The server's match of one room on the real map: held seats follow their scripted steering and
// nothing else, the computer plays the rest, the snapshot tells the live match as it is, the
// same steering plays the same match, a player who drops is replaced by the computer and gets
// the seat back, and the saved replay plays through `fusebox run --replay` to the same end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/headless/OnlineMatch.h"
#include "app/headless/Replay.h"
#include "app/headless/Runner.h"
#include "engine/core/GameObject.h"
#include "engine/math/Math.h"
#include "engine/runtime/SceneManager.h"
#include "game/ai/AIKid.h"
#include "game/ai/AIManiac.h"
#include "game/core/Cage.h"
#include "game/core/CageController.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "game/core/GeneratorController.h"
#include "game/objectives/Generator.h"
#include "game/objectives/Goal.h"
#include "game/objectives/GoalManager.h"
#include "game/ui/UIManager.h"
#include "tests/support/SceneTestContext.h"
#include "tests/support/Shell.h"

namespace {

using fb::app::OnlineMatch;
using fb::app::OnlineMatchSetup;
using fb::online::kSeats;
using fb::online::SteerInput;
using Inputs = std::array<SteerInput, kSeats>;

constexpr float kDt = fb::app::kOnlineFrameTime;

// Each seat's scripted drag: a second east, a second north, a second west, half a second with
// the finger up, then round again, each seat a quarter of a round later than the one before.
// `noise` gives the computer seats steering of their own, which the match must ignore.
Inputs Script(long long frame, const std::array<bool, kSeats>& human, bool noise = false) {
  static const glm::vec2 kLegs[] = {{1, 0}, {0, 1}, {-1, 0}, {0, 0}};
  Inputs in{};
  for (int seat = 0; seat < kSeats; ++seat) {
    const long long t = frame + seat * 52;
    const glm::vec2 leg = kLegs[(t / 60) % 4];
    if (human[seat])
      in[seat] = SteerInput::FromDirection(leg);
    else if (noise)
      in[seat] = SteerInput::FromDirection({-leg.y - 0.3f, leg.x + 0.7f});
  }
  return in;
}

class OnlineMatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fbtest::RegisterAll();
    fbtest::ResetEngineStatics();
    _scenes = fb::SceneManager::sceneDirectory();
    fb::SceneManager::SetSceneDirectory(std::string(FUSEBOX_ASSET_DIR) + "/scenes");
  }
  void TearDown() override {
    fb::SceneManager::SetSceneDirectory(_scenes);
    fbtest::ResetEngineStatics();
  }

  std::unique_ptr<OnlineMatch> Start(int seed, const std::array<bool, kSeats>& human,
                                     const std::string& difficulty = "normal") {
    OnlineMatchSetup setup;
    setup.seed = seed;
    setup.human = human;
    setup.difficulty = difficulty;
    std::string error;
    std::unique_ptr<OnlineMatch> m = OnlineMatch::Start(setup, error);
    EXPECT_TRUE(m) << error;
    return m;
  }

 private:
  std::string _scenes;
};

template <class T>
bool HasEnabled(fb::Character* ch) {
  std::vector<T*> found;
  ch->gameObject()->GetComponents(found);
  for (T* c : found)
    if (c->enabled()) return true;
  return false;
}

bool Computer(fb::Character* ch) {
  return HasEnabled<fb::AIKid>(ch) || HasEnabled<fb::AIManiac>(ch);
}

// The snapshot against the live game it was taken from, field by field.
void ExpectSnapshotIsTheGame(const OnlineMatch& m, const fb::online::Snapshot& s) {
  const fb::GameController* gc = fb::GameController::instance.get();
  ASSERT_NE(gc, nullptr);
  EXPECT_EQ(s.frame, static_cast<uint32_t>(m.frame()));
  EXPECT_NEAR(s.clock / 100.0, gc->timer(), 0.006);
  EXPECT_EQ(s.phase,
            gc->gameOver ? fb::online::MatchPhase::Ended : fb::online::MatchPhase::Playing);
  ASSERT_EQ(s.characters.size(), static_cast<size_t>(kSeats));
  int caged = 0;
  for (int seat = 0; seat < kSeats; ++seat) {
    fb::Character* ch = m.SeatCharacter(seat);
    ASSERT_NE(ch, nullptr) << "seat " << seat;
    const glm::vec3 p = ch->transform().position();
    const auto& c = s.characters[seat];
    EXPECT_NEAR(c.x / 100.0, p.x, 0.006) << "seat " << seat;
    EXPECT_NEAR(c.z / 100.0, p.z, 0.006) << "seat " << seat;
    const double heading = fb::math::HeadingDegrees(ch->transform().rotation());
    const double yaw = c.yaw * 360.0 / 65536.0;
    EXPECT_NEAR(std::remainder(yaw - heading, 360.0), 0.0, 0.01) << "seat " << seat;
    const bool present = fb::Ref<fb::Character>(ch) ? true : false;
    if (!present)
      EXPECT_EQ(c.status, fb::online::CharacterStatus::Escaped) << "seat " << seat;
    else if (!ch->IsDead())
      EXPECT_EQ(c.status, fb::online::CharacterStatus::Free) << "seat " << seat;
    else
      EXPECT_TRUE(c.status == fb::online::CharacterStatus::Caught ||
                  c.status == fb::online::CharacterStatus::Caged)
          << "seat " << seat;
    caged += c.status == fb::online::CharacterStatus::Caged;
  }
  const auto& gens = fb::GeneratorController::instance->generatorsList;
  ASSERT_EQ(s.generators.size(), gens.size());
  for (size_t i = 0; i < gens.size(); ++i)
    EXPECT_NEAR(s.generators[i] / 10000.0, std::min(1.0f, gens[i]->health() / gens[i]->healthMax),
                0.0001)
        << "generator " << i;
  const auto& cages = fb::CageController::instance->cageList;
  ASSERT_EQ(s.cages.size(), cages.size());
  int full = 0;
  for (size_t i = 0; i < cages.size(); ++i) {
    EXPECT_EQ(s.cages[i].occupant != fb::online::kNoOccupant, cages[i]->isFull) << "cage " << i;
    full += cages[i]->isFull;
    if (s.cages[i].occupant == fb::online::kNoOccupant) continue;
    // The kid in the cage is caught and stands in it.
    const int seat = s.cages[i].occupant;
    ASSERT_GE(seat, 1);
    ASSERT_LT(seat, kSeats);
    EXPECT_EQ(s.characters[seat].status, fb::online::CharacterStatus::Caged);
    const glm::vec3 at = cages[i]->posToplaceChild->transform().position();
    const glm::vec3 p = m.SeatCharacter(seat)->transform().position();
    EXPECT_LT(glm::length(glm::vec2(p.x - at.x, p.z - at.z)), 0.5f) << "cage " << i;
  }
  EXPECT_EQ(caged, full);
  const auto& goals = fb::GoalManager::instance->goalList;
  ASSERT_EQ(s.exits.size(), goals.size());
  for (size_t i = 0; i < goals.size(); ++i)
    EXPECT_EQ(s.exits[i] == 1, goals[i]->active) << "exit " << i;
}

struct SeatPlan {
  const char* name;
  std::array<bool, kSeats> human;
};

class OnlineMatchPlan : public OnlineMatchTest, public ::testing::WithParamInterface<SeatPlan> {};

TEST_P(OnlineMatchPlan, held_seats_follow_their_steering_and_the_snapshot_is_the_live_match) {
  const auto& human = GetParam().human;
  std::unique_ptr<OnlineMatch> m = Start(11, human);
  ASSERT_TRUE(m);
  for (int seat = 0; seat < kSeats; ++seat) {
    ASSERT_NE(m->SeatCharacter(seat), nullptr) << "seat " << seat;
    EXPECT_EQ(m->IsHuman(seat), human[seat]) << "seat " << seat;
    EXPECT_EQ(Computer(m->SeatCharacter(seat)), !human[seat]) << "seat " << seat;
  }
  // A second of each seat's first leg: a held seat's character goes the way its drag points.
  std::array<glm::vec3, kSeats> from{};
  for (int seat = 0; seat < kSeats; ++seat)
    from[seat] = m->SeatCharacter(seat)->transform().position();
  bool sawRepair = false;
  long long f = 0;
  std::array<glm::vec2, kSeats> asked{};  // the sum of each seat's drags, a frame each
  for (; f < 50; ++f) {
    const Inputs in = Script(f, human, /*noise=*/true);
    for (int seat = 0; seat < kSeats; ++seat) asked[seat] += in[seat].Direction() * kDt;
    m->Step(in);
  }
  for (int seat = 0; seat < kSeats; ++seat) {
    if (!human[seat]) continue;
    const glm::vec3 moved = m->SeatCharacter(seat)->transform().position() - from[seat];
    const glm::vec2 way = glm::vec2(moved.x, moved.z);
    ASSERT_GT(glm::length(asked[seat]), 0.3f);
    // Along the drags, give or take the turns: a run of the drags' time at the kid's speed.
    EXPECT_GT(glm::dot(way, glm::normalize(asked[seat])), 0.8f * glm::length(way))
        << "seat " << seat << " moved (" << moved.x << ", " << moved.z << ")";
    EXPECT_GT(glm::length(way), 0.5f * glm::length(asked[seat])) << "seat " << seat;
  }
  ExpectSnapshotIsTheGame(*m, m->TakeSnapshot());
  // Then on through the match, the snapshot checked every half second, until the end.
  for (; f < 12000 && !m->Over(); ++f) {
    m->Step(Script(f, human, /*noise=*/true));
    if (f % 30 == 0) {
      const fb::online::Snapshot s = m->TakeSnapshot();
      ExpectSnapshotIsTheGame(*m, s);
      if (HasFailure()) return;
      for (uint16_t g : s.generators) sawRepair |= g > 0;
    }
  }
  ASSERT_TRUE(m->Over()) << "the match ends (the escapes or the clock)";
  ExpectSnapshotIsTheGame(*m, m->TakeSnapshot());
  // The computer kids go for the generators (the held ones only run their squares).
  const bool computerKids = !human[1] || !human[2] || !human[3] || !human[4];
  EXPECT_EQ(sawRepair, computerKids) << "generators worked on";
  // Both sides see the same end from opposite sides.
  const auto maniac = m->ResultFor(0), kid = m->ResultFor(1);
  EXPECT_NE(maniac.outcome, kid.outcome);
  EXPECT_EQ(maniac.maniacScore, kid.maniacScore);
  EXPECT_EQ(maniac.kidsScore, kid.kidsScore);
  for (int seat = 2; seat < kSeats; ++seat) EXPECT_EQ(m->ResultFor(seat).outcome, kid.outcome);
  EXPECT_EQ(m->ResultLine(1).rfind("Result: ", 0), 0u) << m->ResultLine(1);
}

INSTANTIATE_TEST_SUITE_P(
    Plans, OnlineMatchPlan,
    ::testing::Values(
        // The maniac and a kid held: the controller starts on the maniac's side.
        SeatPlan{"maniac_and_second_kid", {true, false, true, false, false}},
        // The controller's own kid and the last one held, the maniac the computer's.
        SeatPlan{"first_and_last_kid", {false, true, false, false, true}},
        // A full room.
        SeatPlan{"every_seat", {true, true, true, true, true}}),
    [](const auto& info) { return std::string(info.param.name); });

// Everything the server sends, and the end, for one play of a script.
struct Played {
  std::vector<fb::online::Snapshot> snapshots;  // every third frame (20 a second)
  std::string result;
};

TEST_F(OnlineMatchTest, the_same_setup_and_steering_play_the_same_match) {
  const std::array<bool, kSeats> human = {true, false, true, true, false};
  auto play = [&](bool noise) {
    Played p;
    std::unique_ptr<OnlineMatch> m = Start(7, human, "hard");
    if (!m) return p;
    for (long long f = 0; f < 3600 && !m->Over(); ++f) {
      if (f == 900) m->SetHuman(2, false);
      if (f == 1500) m->SetHuman(2, true);
      m->Step(Script(f, human, noise));
      if (m->frame() % 3 == 0) p.snapshots.push_back(m->TakeSnapshot());
    }
    p.result = m->ResultLine(0);
    return p;
  };
  const Played a = play(false), b = play(true);
  ASSERT_EQ(a.snapshots.size(), b.snapshots.size());
  ASSERT_GT(a.snapshots.size(), 100u);
  for (size_t i = 0; i < a.snapshots.size(); ++i)
    ASSERT_EQ(a.snapshots[i], b.snapshots[i])
        << "snapshot " << i << " (frame " << a.snapshots[i].frame << ")";
  EXPECT_EQ(a.result, b.result);
  // And the steering counts: another script is another match.
  std::unique_ptr<OnlineMatch> m = Start(7, human, "hard");
  ASSERT_TRUE(m);
  for (long long f = 0; f < 300; ++f) m->Step(Script(f + 30, human));
  EXPECT_NE(m->TakeSnapshot(), a.snapshots[99]);
}

TEST_F(OnlineMatchTest, a_dropped_seat_is_played_by_the_computer_until_its_player_returns) {
  const std::array<bool, kSeats> human = {false, false, true, false, false};
  std::unique_ptr<OnlineMatch> m = Start(3, human);
  ASSERT_TRUE(m);
  fb::Character* kid = m->SeatCharacter(2);
  const Inputs still{};
  for (int f = 0; f < 60; ++f) m->Step(still);
  const glm::vec3 standing = kid->transform().position();
  for (int f = 0; f < 30; ++f) m->Step(still);
  EXPECT_LT(glm::length(kid->transform().position() - standing), 0.01f)
      << "a held seat with the finger up stands";

  m->SetHuman(2, false);
  EXPECT_FALSE(m->IsHuman(2));
  EXPECT_TRUE(Computer(kid));
  const glm::vec3 dropped = kid->transform().position();
  Inputs pull{};
  pull[2] = SteerInput::FromDirection({1, 0});  // the gone player's last drag counts no more
  float furthest = 0;
  for (int f = 0; f < 240; ++f) {
    m->Step(pull);
    furthest = std::max(furthest, glm::length(kid->transform().position() - dropped));
  }
  EXPECT_GT(furthest, 1.0f) << "the computer took the kid somewhere";

  m->SetHuman(2, true);
  EXPECT_TRUE(m->IsHuman(2));
  EXPECT_FALSE(Computer(kid));
  m->Step(still);
  m->Step(still);
  const glm::vec3 back = kid->transform().position();
  for (int f = 0; f < 30; ++f) m->Step(still);
  EXPECT_LT(glm::length(kid->transform().position() - back), 0.01f)
      << "back in the player's hands, the kid stands until the first drag";
  for (int f = 0; f < 60; ++f) m->Step(pull);
  EXPECT_GT(kid->transform().position().x - back.x, 0.5f) << "and then follows it";
  // Asking again for what the seat already is changes nothing.
  m->SetHuman(2, true);
  m->SetHuman(7, false);
  EXPECT_TRUE(m->IsHuman(2));
}

TEST_F(OnlineMatchTest, a_held_kid_keeps_its_own_speed_whatever_the_computers_level) {
  // Against a person's maniac, the hard level makes the computer kids faster than their scene
  // speed; a person's kid never changes.
  const std::array<bool, kSeats> human = {true, false, true, false, false};
  std::unique_ptr<OnlineMatch> m = Start(3, human, "hard");
  ASSERT_TRUE(m);
  const float held = m->SeatCharacter(2)->moveSpeed, computer = m->SeatCharacter(3)->moveSpeed;
  EXPECT_GT(computer, held) << "the hard level speeds the computer kids up";
  m->SetHuman(2, false);
  EXPECT_EQ(m->SeatCharacter(2)->moveSpeed, computer) << "the computer's kid runs at its level";
  m->SetHuman(2, true);
  EXPECT_EQ(m->SeatCharacter(2)->moveSpeed, held);
}

// How a room's match ends, whoever holds which seat: one kid's escape (seat 1's, the
// controller's own kid when no person holds the maniac) ends it for nobody; the clock ends it
// as the maniac side's win, the fourth escape as the kids'.
struct RoomEnd {
  const char* name;
  std::array<bool, kSeats> human;
  bool byClock;  // else by the fourth escape
};

class OnlineMatchEnd : public OnlineMatchTest, public ::testing::WithParamInterface<RoomEnd> {};

TEST_P(OnlineMatchEnd, one_escape_ends_nothing_and_the_right_side_wins) {
  const RoomEnd& c = GetParam();
  std::unique_ptr<OnlineMatch> m = Start(5, c.human);
  ASSERT_TRUE(m);
  fb::GameController* gc = fb::GameController::instance.get();
  ASSERT_NE(gc, nullptr);
  const Inputs still{};
  for (int f = 0; f < 30; ++f) m->Step(still);
  // What an exit does for a kid that reaches it.
  auto escape = [&](int seat) {
    fb::Character* kid = m->SeatCharacter(seat);
    ASSERT_TRUE(fb::Ref<fb::Character>(kid)) << "seat " << seat;
    ASSERT_FALSE(kid->IsDead()) << "seat " << seat;
    gc->KidEscaped(kid);
    m->Step(still);
  };
  escape(1);
  for (int f = 0; f < 120; ++f) m->Step(still);
  ASSERT_FALSE(m->Over()) << "seat 1's escape ended the room's match";
  EXPECT_EQ(m->TakeSnapshot().characters[1].status, fb::online::CharacterStatus::Escaped);
  for (int seat = 0; seat < kSeats; ++seat) {
    EXPECT_EQ(m->ResultFor(seat).outcome, fb::app::Outcome::Unfinished) << "seat " << seat;
    EXPECT_EQ(m->ResultLine(seat), fb::app::ResultText(m->ResultFor(seat)));
  }
  if (c.byClock) {
    fb::UIManager* ui = fb::UIManager::instance.get();
    ASSERT_NE(ui, nullptr);
    ui->timer = 0.5f;  // the clock's last half second
    for (int f = 0; f < 40 && !m->Over(); ++f) m->Step(still);
    ASSERT_TRUE(m->Over()) << "the clock ran out";
  } else {
    for (int seat = 2; seat <= 3; ++seat) {
      escape(seat);
      ASSERT_FALSE(m->Over()) << "the escape of seat " << seat;
    }
    escape(4);
    ASSERT_TRUE(m->Over()) << "the fourth escape ends the match";
  }
  const fb::app::MatchResult maniac = m->ResultFor(0);
  EXPECT_EQ(maniac.outcome, c.byClock ? fb::app::Outcome::PlayerWon : fb::app::Outcome::PlayerLost);
  for (int seat = 1; seat < kSeats; ++seat) {
    const fb::app::MatchResult kid = m->ResultFor(seat);
    EXPECT_EQ(kid.outcome, c.byClock ? fb::app::Outcome::PlayerLost : fb::app::Outcome::PlayerWon)
        << "seat " << seat;
    EXPECT_EQ(kid.kidsScore, maniac.kidsScore) << "seat " << seat;
    EXPECT_EQ(kid.maniacScore, maniac.maniacScore) << "seat " << seat;
    EXPECT_EQ(m->ResultLine(seat), m->ResultLine(1));
  }
  EXPECT_NE(m->ResultLine(0), m->ResultLine(1));
  // Every escape's points count for the kids' side.
  EXPECT_GE(maniac.kidsScore, (c.byClock ? 1 : 4) * 1500);
  EXPECT_EQ(m->TakeSnapshot().phase, fb::online::MatchPhase::Ended);
}

INSTANTIATE_TEST_SUITE_P(
    Holdings, OnlineMatchEnd,
    ::testing::Values(RoomEnd{"nobody_by_clock", {false, false, false, false, false}, true},
                      RoomEnd{"nobody_by_escapes", {false, false, false, false, false}, false},
                      RoomEnd{"only_kids_by_clock", {false, true, true, false, true}, true},
                      RoomEnd{"only_kids_by_escapes", {false, true, true, false, true}, false},
                      RoomEnd{"only_the_maniac_by_clock", {true, false, false, false, false}, true},
                      RoomEnd{
                          "only_the_maniac_by_escapes", {true, false, false, false, false}, false},
                      RoomEnd{"everybody_by_clock", {true, true, true, true, true}, true},
                      RoomEnd{"everybody_by_escapes", {true, true, true, true, true}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The computer player that takes over the controller's own character (seat 1 when nobody holds
// the maniac, else the maniac) plays by the level's row as the other computer players of its
// side do: their speed factor on its scene speed, their react distance, their wait after a catch.
struct Takeover {
  const char* name;
  const char* level;
  bool maniac;  // the maniac's player drops (a room with the maniac held), else seat 1's
};

class OnlineMatchTakeover : public OnlineMatchTest,
                            public ::testing::WithParamInterface<Takeover> {};

TEST_P(OnlineMatchTakeover, the_dropped_seat_plays_by_the_level_as_its_side_does) {
  const Takeover& c = GetParam();
  const int seat = c.maniac ? 0 : 1;
  std::array<bool, kSeats> human{};
  human[seat] = true;
  // The computer maniac a kid's room meets: the one a dropped maniac must play as.
  float maniacSpeed = 0, maniacWait = 0;
  bool maniacKnows = false;
  if (c.maniac) {
    std::unique_ptr<OnlineMatch> kids = Start(9, {false, true, false, false, false}, c.level);
    ASSERT_TRUE(kids);
    fb::Character* ch = kids->SeatCharacter(0);
    fb::AIManiac* ai = ch->GetComponent<fb::AIManiac>();
    ASSERT_NE(ai, nullptr);
    maniacSpeed = ch->moveSpeed, maniacWait = ai->waitAfterCatch, maniacKnows = ai->knowsKidsAtExit;
  }
  std::unique_ptr<OnlineMatch> m = Start(9, human, c.level);
  ASSERT_TRUE(m);
  fb::Character* ch = m->SeatCharacter(seat);
  const float held = ch->moveSpeed;
  for (int f = 0; f < 30; ++f) m->Step({});
  m->SetHuman(seat, false);
  ASSERT_TRUE(Computer(ch));
  if (c.maniac) {
    EXPECT_FLOAT_EQ(ch->moveSpeed, maniacSpeed);
    fb::AIManiac* ai = ch->GetComponent<fb::AIManiac>();
    ASSERT_NE(ai, nullptr);
    EXPECT_FLOAT_EQ(ai->waitAfterCatch, maniacWait);
    EXPECT_EQ(ai->knowsKidsAtExit, maniacKnows);
  } else {
    // Seat 2's kid, of the same scene speed as seat 1's, is a computer player from the start.
    fb::Character* other = m->SeatCharacter(2);
    EXPECT_FLOAT_EQ(ch->moveSpeed, other->moveSpeed);
    fb::AIKid* ai = ch->GetComponent<fb::AIKid>();
    fb::AIKid* otherAI = other->GetComponent<fb::AIKid>();
    ASSERT_NE(ai, nullptr);
    ASSERT_NE(otherAI, nullptr);
    EXPECT_FLOAT_EQ(ai->maniacDetectDistance, otherAI->maniacDetectDistance);
  }
  // And it plays: off from where its player left it.
  const glm::vec3 from = ch->transform().position();
  float furthest = 0;
  for (int f = 0; f < 240; ++f) {
    m->Step({});
    furthest = std::max(furthest, glm::length(ch->transform().position() - from));
  }
  EXPECT_GT(furthest, 1.0f);
  // Back in a person's hands the character runs at its own speed again.
  m->SetHuman(seat, true);
  EXPECT_EQ(ch->moveSpeed, held);
}

INSTANTIATE_TEST_SUITE_P(Levels, OnlineMatchTakeover,
                         ::testing::Values(Takeover{"easy_kid", "easy", false},
                                           Takeover{"normal_kid", "normal", false},
                                           Takeover{"hard_kid", "hard", false},
                                           Takeover{"easy_maniac", "easy", true},
                                           Takeover{"normal_maniac", "normal", true},
                                           Takeover{"hard_maniac", "hard", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OnlineMatchTest, a_start_that_cannot_be_made_says_why) {
  OnlineMatchSetup setup;
  std::string error;
  setup.difficulty = "brutal";
  EXPECT_FALSE(OnlineMatch::Start(setup, error));
  EXPECT_NE(error.find("brutal"), std::string::npos) << error;
  setup.difficulty = "normal";
  setup.scene = "NoSuchMap";
  error.clear();
  EXPECT_FALSE(OnlineMatch::Start(setup, error));
  EXPECT_NE(error.find("NoSuchMap"), std::string::npos) << error;
}

// The saved replay through the real program: the same result line from the recorded seat's
// side, every state hash and the final state the same; and a replay whose steering was changed
// is caught going another way. Seat 3 drops and comes back, then the controller's own
// character's player drops for good.
struct RecordedRoom {
  const char* name;
  std::array<bool, kSeats> human;
  int lastDrop;  // the seat whose player leaves at frame 3000
};

class OnlineMatchReplay : public OnlineMatchTest,
                          public ::testing::WithParamInterface<RecordedRoom> {};

TEST_P(OnlineMatchReplay, the_saved_replay_plays_through_run_to_the_same_result_and_hashes) {
  const std::array<bool, kSeats> human = GetParam().human;
  std::unique_ptr<OnlineMatch> m = Start(21, human);
  ASSERT_TRUE(m);
  for (long long f = 0; f < 20000 && !m->Over(); ++f) {
    if (f == 1200) m->SetHuman(3, false);
    if (f == 2400) m->SetHuman(3, true);
    if (f == 3000) m->SetHuman(GetParam().lastDrop, false);
    m->Step(Script(f, human));
  }
  ASSERT_TRUE(m->Over());
  for (int f = 0; f < 20; ++f) m->Step(Script(0, human));  // the server runs on a moment
  ASSERT_GE(m->hasher().hashes().size(), 3u);
  const std::string dir = ::testing::TempDir();
  const std::string path = dir + "/fusebox_online_" + std::to_string(getpid()) + ".json";
  std::string error;
  ASSERT_TRUE(m->SaveReplay(path, 3, error)) << error;
  const std::string line = m->ResultLine(3);
  m.reset();

  const fbtest::ShellResult run =
      fbtest::Shell(std::string(FUSEBOX_BIN) + " run --replay " + fbtest::Quote(path));
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find(line + "\n"), std::string::npos) << "want: " << line << "\n" << run.out;
  EXPECT_NE(run.out.find("The replay played out as recorded"), std::string::npos) << run.out;

  // The window has no pointer input to give it: it says so rather than sit on the menu.
  if (std::filesystem::exists(std::filesystem::path(FUSEBOX_BIN).parent_path() /
                              "fusebox-window")) {
    const fbtest::ShellResult window =
        fbtest::Shell(std::string(FUSEBOX_BIN) + " --replay " + fbtest::Quote(path));
    EXPECT_EQ(window.code, 1) << window.out;
    EXPECT_NE(window.out.find("plays headless"), std::string::npos) << window.out;
  }

  fb::app::Replay r;
  ASSERT_TRUE(fb::app::LoadReplay(path, r, error)) << error;
  ASSERT_TRUE(r.online);
  ASSERT_EQ(r.changes.size(), 3u);
  EXPECT_EQ(r.changes[0].frame, 1200);
  EXPECT_EQ(r.changes[0].seat, 3);
  EXPECT_FALSE(r.changes[0].human);
  // One steer of seat 3 in its first held stretch turned the other way.
  for (auto& s : r.steers)
    if (s.seat == 3 && s.frame > 300) {
      s.x = -s.x, s.z = -s.z;
      break;
    }
  ASSERT_TRUE(fb::app::SaveReplay(path, r, error)) << error;
  const fbtest::ShellResult other =
      fbtest::Shell(std::string(FUSEBOX_BIN) + " run --replay " + fbtest::Quote(path));
  EXPECT_EQ(other.code, 3) << other.out;
  EXPECT_NE(other.out.find("went another way"), std::string::npos) << other.out;
  std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, OnlineMatchReplay,
    ::testing::Values(RecordedRoom{"maniac_held", {true, false, false, true, false}, 0},
                      RecordedRoom{"only_kids_held", {false, true, false, true, false}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The online block as the reader checks it: each row a fault and where it is named.
struct BadOnline {
  const char* name;
  const char* online;  // the "online" value of a two-frame replay
  const char* where;
};

class OnlineReplayReader : public ::testing::TestWithParam<BadOnline> {};

std::string TwoFrames(const std::string& online) {
  return R"({"replay": 1, "scene": "Game2", "seed": 1, "side": "kid", "screen": [1280, 720],
             "dt": [0.016666668, 0.016666668], "events": [], "online": )" +
         online + "}";
}

TEST_P(OnlineReplayReader, refuses_the_fault_and_names_it) {
  fb::app::Replay r;
  std::string error;
  EXPECT_FALSE(fb::app::ReplayFromJson(TwoFrames(GetParam().online), "f.json", r, error));
  EXPECT_NE(error.find(GetParam().where), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, OnlineReplayReader,
    ::testing::Values(
        BadOnline{"four_seats", R"({"human": [true, false, false, false]})", "online.human"},
        BadOnline{"seat_out_of_range",
                  R"({"human": [true, false, false, false, false], "seat": 5})", "online.seat"},
        BadOnline{"steer_past_the_last_frame",
                  R"({"human": [true, false, false, false, false], "steer": [[2, 0, 1, 0]]})",
                  "online.steer[0][0]"},
        BadOnline{"steer_frames_out_of_order",
                  R"({"human": [true, false, false, false, false],
                      "steer": [[1, 0, 1, 0], [0, 0, 0, 1]]})",
                  "online.steer[1][0]"},
        BadOnline{"steer_beyond_the_wire",
                  R"({"human": [true, false, false, false, false], "steer": [[0, 0, 32768, 0]]})",
                  "online.steer[0][2]"},
        BadOnline{"change_without_a_seat",
                  R"({"human": [true, false, false, false, false],
                      "changes": [{"frame": 0, "human": false}]})",
                  "online.changes[0].seat"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OnlineReplayReaderRoundTrip, an_online_block_reads_back_as_written) {
  fb::app::Replay r;
  std::string error;
  ASSERT_TRUE(
      fb::app::ReplayFromJson(TwoFrames(R"({"human": [true, false, true, false, false], "seat": 2,
                    "steer": [[0, 0, 32767, 0], [1, 2, -5, 7]],
                    "changes": [{"frame": 1, "seat": 2, "human": false}]})"),
                              "f.json", r, error))
      << error;
  EXPECT_TRUE(r.online);
  EXPECT_EQ(r.resultSeat, 2);
  EXPECT_TRUE(r.human[2]);
  ASSERT_EQ(r.steers.size(), 2u);
  EXPECT_EQ(r.steers[1].z, 7);
  fb::app::Replay back;
  ASSERT_TRUE(fb::app::ReplayFromJson(fb::app::ReplayToJson(r), "b.json", back, error)) << error;
  EXPECT_EQ(fb::app::ReplayToJson(back), fb::app::ReplayToJson(r));
  // A replay without the block is a match on one screen, as every older file is.
  fb::app::Replay plain;
  ASSERT_TRUE(fb::app::ReplayFromJson(
      R"({"replay": 1, "scene": "Game2", "seed": 1, "side": "kid", "screen": [1280, 720],
          "dt": [0.02], "events": []})",
      "p.json", plain, error))
      << error;
  EXPECT_FALSE(plain.online);
  EXPECT_EQ(fb::app::ReplayToJson(plain).find("online"), std::string::npos);
}

}  // namespace

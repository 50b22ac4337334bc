// Seats on the real map: the characters of the seats people hold follow their steering and
// nothing else, the other seats play as computer players, and the same seed with the same
// steering plays the same match.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/runtime/SceneManager.h"
#include "game/ai/AIKid.h"
#include "game/ai/AIManiac.h"
#include "game/control/UserInput.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "game/online/Seats.h"
#include "game/ui/UIManager.h"
#include "tests/support/SceneTestContext.h"

namespace fb::online {
namespace {

[[maybe_unused]] const bool registered = fbtest::AddRegistration(RegisterOnlineTypes);

constexpr float kDt = 1.0f / 60.0f;

struct Played {
  std::vector<glm::vec3> positions;  // every seat's character at the end, seat order
  bool over = false;
  float clock = 0;
  int escaped = 0, repaired = 0;
  glm::vec3 moved{0.0f};  // the first held seat's character, over the first second's steering
  std::array<bool, kSeats> computer{};  // each seat's character has an enabled AI
  std::array<bool, kSeats> pointer{};   // ... or the pointer's UserInput
};

template <class T>
bool HasEnabled(Character* ch) {
  std::vector<T*> found;
  ch->gameObject()->GetComponents(found);
  for (T* c : found)
    if (c->enabled() && c->IsAlive()) return true;
  return false;
}

Character* SeatCharacter(GameController& gc, int seat) {
  return seat == kManiacSeat ? gc.maniac.get() : gc.kids[static_cast<size_t>(seat - 1)].get();
}

// The held seats: the first runs east for a second, then north, then lets go; any other runs
// west and stops. The rest is the computer's.
Played Play(int seed, const std::array<bool, kSeats>& human) {
  Played p;
  fbtest::SceneTestContext ctx(kDt, seed);
  const std::string oldDirectory = SceneManager::sceneDirectory();
  SceneManager::SetSceneDirectory(std::string(FUSEBOX_ASSET_DIR) + "/scenes");
  const bool loaded = static_cast<bool>(SceneManager::LoadImmediately("Game2"));
  SceneManager::SetSceneDirectory(oldDirectory);
  EXPECT_TRUE(loaded);
  if (!loaded) return p;
  ctx.Step(1);
  GameController* gc = GameController::instance.get();
  gc->StartGame(StartsAsManiac(human));
  ctx.Step(1);
  std::array<SeatInput*, kSeats> seats = TakeSeats(*gc, human);
  std::vector<SeatInput*> held;
  for (int seat = 0; seat < kSeats; ++seat) {
    EXPECT_EQ(seats[seat] != nullptr, human[seat]) << "seat " << seat;
    if (seats[seat]) held.push_back(seats[seat]);
  }
  if (held.empty()) return p;
  ctx.Step(1);  // the removals take effect at the end of a frame
  for (int seat = 0; seat < kSeats; ++seat) {
    Character* ch = SeatCharacter(*gc, seat);
    p.computer[seat] = HasEnabled<AIKid>(ch) || HasEnabled<AIManiac>(ch);
    p.pointer[seat] = HasEnabled<UserInput>(ch);
  }

  Character* first = held[0]->character.get();
  const glm::vec3 start = first->transform().position();
  for (SeatInput* s : held) s->Steer(SteerInput::FromDirection({-1, 0}));
  held[0]->Steer(SteerInput::FromDirection({1, 0}));
  ctx.Step(60);
  p.moved = first->transform().position() - start;
  for (SeatInput* s : held) s->Steer({});
  held[0]->Steer(SteerInput::FromDirection({0, 1}));
  ctx.Step(60);
  held[0]->Steer({});
  const long long limit = static_cast<long long>((UIManager::instance->gameTime + 5.0f) / kDt);
  for (long long f = 0; f < limit && !gc->gameOver; ++f) ctx.Step(1);
  p.over = gc->gameOver;
  p.clock = gc->timer();
  p.escaped = gc->numEscaped;
  p.repaired = gc->numRepaired;
  p.positions.push_back(gc->maniac->transform().position());
  for (const auto& kid : gc->kids)
    p.positions.push_back(kid ? kid->transform().position() : glm::vec3(0));
  SceneManager::Unload();
  return p;
}

struct SeatPlan {
  const char* name;
  std::array<bool, kSeats> human;
};

class SeatsPlan : public ::testing::TestWithParam<SeatPlan> {};

TEST_P(SeatsPlan, people_steer_their_seats_and_the_computer_plays_the_rest) {
  const auto& human = GetParam().human;
  Played p = Play(3, human);
  for (int seat = 0; seat < kSeats; ++seat) {
    EXPECT_EQ(p.computer[seat], !human[seat]) << "seat " << seat;
    EXPECT_FALSE(p.pointer[seat]) << "seat " << seat
                                  << ": nobody's pointer steers a match on the server";
  }
  // A second's run east at the character's speed, give or take the turn and the start.
  EXPECT_GT(p.moved.x, 0.5f) << p.moved.x;
  EXPECT_LT(std::abs(p.moved.z), 0.5f * p.moved.x) << p.moved.z;
  EXPECT_TRUE(p.over) << "the match ends (a catch, the escapes or the clock)";
}

INSTANTIATE_TEST_SUITE_P(
    Plans, SeatsPlan,
    ::testing::Values(
        // The maniac held: the controller starts on the maniac's side, every kid a computer's.
        SeatPlan{"maniac_and_second_kid", {true, false, true, false, false}},
        // The maniac a computer's: the controller's own kid (seat 1) is held.
        SeatPlan{"first_kid_only", {false, true, false, false, false}},
        // The controller's own kid left to the computer, another kid held.
        SeatPlan{"last_kid_only", {false, false, false, false, true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Seats, the_same_seed_and_steering_play_the_same_match) {
  const std::array<bool, kSeats> human = {true, false, true, false, false};
  Played a = Play(5, human), b = Play(5, human);
  ASSERT_EQ(a.positions.size(), b.positions.size());
  for (size_t i = 0; i < a.positions.size(); ++i)
    EXPECT_EQ(a.positions[i], b.positions[i]) << "seat " << i;
  EXPECT_EQ(a.clock, b.clock);
  EXPECT_EQ(a.escaped, b.escaped);
  EXPECT_EQ(a.repaired, b.repaired);
}

}  // namespace
}  // namespace fb::online

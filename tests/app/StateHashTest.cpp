// The state hash takes in everything that says where a match stands: each coordinate of the
// maniac's and of every kid's position (a hash that leaves out one axis misses a match that went
// another way along it), each score, the caught state, the counts of repairs and escapes. One
// row per part: the change moves the hash, and undoing it brings the hash back.
#include <gtest/gtest.h>

#include <string>

#include "app/headless/StateHash.h"
#include "engine/core/Transform.h"
#include "engine/runtime/SceneManager.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "tests/support/ParamName.h"
#include "tests/support/SceneTestContext.h"

namespace {

struct StatePart {
  const char* name;
  // Changes the part by `step`; a change by -step undoes it (when `undoes`).
  void (*change)(fb::GameController& gc, float step);
  bool undoes = true;
};
std::ostream& operator<<(std::ostream& os, const StatePart& p) { return os << p.name; }

// A millimetre along one axis, for one character; undone by putting it back where it was.
template <int Axis, bool Maniac, int Kid = 0>
void Move(fb::GameController& gc, float step) {
  static glm::vec3 was;
  fb::Character* c = Maniac ? gc.maniac.get() : gc.kids[Kid].get();
  if (step < 0) return c->transform().SetPosition(was);
  was = c->transform().position();
  glm::vec3 p = was;
  p[Axis] += 0.001f;
  c->transform().SetPosition(p);
}

const StatePart kParts[] = {
    {"KidX", Move<0, false>},
    {"KidY", Move<1, false>},
    {"KidZ", Move<2, false>},
    {"LastKidX", Move<0, false, 3>},
    {"LastKidZ", Move<2, false, 3>},
    {"ManiacX", Move<0, true>},
    {"ManiacY", Move<1, true>},
    {"ManiacZ", Move<2, true>},
    {"KidScore",
     [](fb::GameController& gc, float step) { gc.kids[1]->SetScore(gc.kids[1]->score() + step); }},
    {"ManiacScore",
     [](fb::GameController& gc, float step) { gc.maniac->SetScore(gc.maniac->score() + step); }},
    {"Repairs",
     [](fb::GameController& gc, float step) { gc.numRepaired += static_cast<int>(step); }},
    {"Escapes",
     [](fb::GameController& gc, float step) { gc.numEscaped += static_cast<int>(step); }},
    {"KidCaught", [](fb::GameController& gc, float) { gc.kids[2]->SetIsDead(true); }, false},
};

class StateHash : public ::testing::TestWithParam<StatePart> {};

TEST_P(StateHash, moves_with_every_part_of_the_match_state) {
  fbtest::SceneTestContext ctx(1.0f / 60.0f, 3);
  const std::string oldDirectory = fb::SceneManager::sceneDirectory();
  fb::SceneManager::SetSceneDirectory(std::string(FUSEBOX_ASSET_DIR) + "/scenes");
  ASSERT_TRUE(static_cast<bool>(fb::SceneManager::LoadImmediately("Game2")));
  fb::SceneManager::SetSceneDirectory(oldDirectory);
  ctx.Step(1);
  fb::GameController* gc = fb::GameController::instance.get();
  gc->StartGame(false);
  ctx.Step(3);
  ASSERT_GE(gc->kids.size(), 4u);
  const uint64_t before = fb::app::HashMatchState();
  GetParam().change(*gc, 1);
  EXPECT_NE(fb::app::HashMatchState(), before);
  if (GetParam().undoes) {
    GetParam().change(*gc, -1);
    EXPECT_EQ(fb::app::HashMatchState(), before);
  }
}

INSTANTIATE_TEST_SUITE_P(App, StateHash, ::testing::ValuesIn(kParts), fbtest::ParamName());

}  // namespace

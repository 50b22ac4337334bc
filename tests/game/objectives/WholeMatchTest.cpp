// Whole matches on a small map, played through the pointer: the side buttons are clicked at
// their screen rectangles and the player's character is steered by swipes, as on a phone.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/time/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UISystem.h"
#include "game/control/UserInput.h"
#include "game/core/Cage.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "game/core/GeneratorController.h"
#include "game/core/Maniac.h"
#include "game/objectives/Generator.h"
#include "game/objectives/Goal.h"
#include "game/ui/UIManager.h"
#include "tests/support/ParamName.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fb::PointerEvent;

float GroundDistance(const glm::vec3& a, const glm::vec3& b) {
  return glm::distance(glm::vec2(a.x, a.z), glm::vec2(b.x, b.z));
}

std::string Text3(const glm::vec3& v) {
  std::ostringstream s;
  s << "(" << v.x << ", " << v.y << ", " << v.z << ")";
  return s.str();
}

// The map: a maniac, two computer kids and the player's kid (off until a kid match starts),
// three one-point kid zones, four one-point generator zones (generators of two repair units),
// one exit north of them, one cage, the camera and the whole HUD with menu and result panel.
// Nothing carries an AI: the computer characters stand where the spawner puts them.
struct WholeMatch {
  explicit WholeMatch(float gameTime = 120.0f) : ctx(1.0f / 60.0f) {
    fb::Input::Reset();
    fb::UISystem::Reset();
    ok = ctx.LoadFixture("game/objectives/whole_match_scene.json");
    if (!ok) return;
    gc = ctx.Get<fb::GameController>("Game");
    ui = ctx.Get<fb::UIManager>("HUD");
    maniac = ctx.Get<fb::Character>("Maniac");
    kid1 = ctx.Get<fb::Character>("Kid1");
    kid2 = ctx.Get<fb::Character>("Kid2");
    me = ctx.Get<fb::Character>("Me");
    goal = ctx.Get<fb::Goal>("Exit");
    ui->gameTime = gameTime;  // read when the HUD starts, in the first frame
    Frame();
  }
  ~WholeMatch() {
    fb::Input::Reset();
    fb::UISystem::Reset();
  }

  // One frame with these pointer events.
  void Frame(const std::vector<PointerEvent>& events = {}) {
    for (const PointerEvent& e : events) fb::Input::Push(e);
    fb::Input::BeginFrame();
    ctx.Step(1);
  }
  void Hold(float seconds) {
    const double end = fb::Time::timeAsDouble + seconds;
    while (fb::Time::timeAsDouble < end) Frame();
  }
  // Runs frames until `done` holds or `limit` seconds pass; true if it came to hold.
  bool Until(const std::function<bool()>& done, float limit) {
    const double end = fb::Time::timeAsDouble + limit;
    while (!done()) {
      if (fb::Time::timeAsDouble >= end) return false;
      Frame();
    }
    return true;
  }

  // A tap in the middle of the button's rectangle on screen, replayed from a pointer script.
  void Click(const char* button) {
    const glm::vec2 c = ctx.Get<fb::RectTransform>(button)->ScreenRect().center();
    std::ostringstream script;
    script << R"({"events": [{"frame": 0, "type": "down", "x": )" << c.x << R"(, "y": )" << c.y
           << R"(}, {"frame": 1, "type": "up", "x": )" << c.x << R"(, "y": )" << c.y << "}]}";
    fb::ScriptedInput taps;
    std::string error;
    ASSERT_TRUE(taps.LoadText(script.str(), "tap", error)) << error;
    for (long long frame = 0; !taps.finished(frame); ++frame) {
      taps.Feed(frame);
      fb::Input::BeginFrame();
      ctx.Step(1);
    }
  }

  // Presses in the middle of the screen and drags toward `target` (re-aimed every frame, as a
  // player would) until the character stands within `reach` of it on the ground or `stop`
  // holds; then lifts the finger. False if neither happened within `limit` seconds.
  bool SwipeTo(fb::Character* who, const std::function<glm::vec3()>& target, float reach,
               const std::function<bool()>& stop = nullptr, float limit = 20.0f) {
    const glm::vec2 press(640.0f, 360.0f);
    const fb::Ref<fb::Character> ch = who;
    glm::vec2 finger = press;
    Frame({{PointerEvent::Down, press}});
    const double end = fb::Time::timeAsDouble + limit;
    bool arrived = false;
    while (fb::Time::timeAsDouble < end) {
      if (!ch || (stop && stop())) {
        arrived = true;
        break;
      }
      const glm::vec3 d = target() - ch->transform().position();
      if (glm::length(glm::vec2(d.x, d.z)) <= reach) {
        arrived = true;
        break;
      }
      finger = press + glm::normalize(glm::vec2(d.x, d.z)) * 120.0f;
      Frame({{PointerEvent::Move, finger}});
    }
    Frame({{PointerEvent::Up, finger}});
    return arrived;
  }

  std::string Label(const char* name) const { return ctx.Get<fb::Text>(name)->text; }
  bool Active(const char* name) const { return ctx.Find(name)->activeSelf(); }
  glm::vec3 PositionOf(const char* name) const { return ctx.Find(name)->transform().position(); }
  fb::Generator* Gen(size_t i) const {
    return fb::GeneratorController::instance->generatorsList.at(i).get();
  }

  fbtest::SceneTestContext ctx;
  bool ok = false;
  fb::GameController* gc = nullptr;
  fb::UIManager* ui = nullptr;
  fb::Character* maniac = nullptr;
  fb::Character* kid1 = nullptr;
  fb::Character* kid2 = nullptr;
  fb::Character* me = nullptr;
  fb::Goal* goal = nullptr;
};

TEST(WholeMatch, players_kid_walks_to_a_generator_and_repairs_it) {
  WholeMatch m;
  ASSERT_TRUE(m.ok);
  ASSERT_EQ(fb::GeneratorController::instance->generatorsList.size(), 4u);
  m.Click("ButtChild");
  ASSERT_TRUE(m.gc->gameStarted);
  EXPECT_TRUE(m.gc->player == m.me);
  EXPECT_TRUE(m.gc->kids[0] == m.me);
  EXPECT_TRUE(m.Active("Me"));
  EXPECT_FALSE(m.Active("Kid1")) << "the computer kid the player replaces";
  EXPECT_FALSE(m.Active("Menu"));
  EXPECT_TRUE(m.Active("MatchHud"));
  EXPECT_EQ(m.Label("Stage"), "Stage: Generation");

  fb::Generator* gen = m.Gen(0);
  const glm::vec3 start = m.me->transform().position();
  ASSERT_GT(GroundDistance(start, gen->transform().position()), 2.0f) << Text3(start);
  ASSERT_TRUE(m.SwipeTo(
      m.me, [&] { return gen->transform().position(); }, 0.3f));
  EXPECT_FALSE(m.me->isMoving) << "lifting the finger stops the kid";
  m.Hold(0.1f);
  const glm::vec3 standing = m.me->transform().position();
  EXPECT_LE(glm::distance(standing, gen->transform().position()), gen->activateDistance)
      << Text3(standing);

  m.Hold(1.0f);
  EXPECT_FALSE(gen->repaired());
  EXPECT_GT(gen->health(), 0.5f);
  EXPECT_TRUE(gen->repairSign->activeSelf());
  ASSERT_TRUE(m.Until([&] { return gen->repaired(); }, 1.5f)) << "health " << gen->health();
  m.Frame();
  EXPECT_FALSE(gen->repairSign->activeSelf());
  EXPECT_EQ(m.gc->numRepaired, 1);
  EXPECT_EQ(m.ctx.log->CountPrefix("Repaired 0 "), 1u);
  EXPECT_EQ(m.Label("NumRepaired"), "1/4");
  // Ten points a second for the two units of repair, shown in whole points.
  EXPECT_NEAR(m.me->score(), 20.0f, 0.5f);
  EXPECT_EQ(m.Label("Score"), std::to_string(static_cast<int>(m.me->score())));
  EXPECT_FALSE(m.goal->active);
}

TEST(WholeMatch, four_repairs_open_the_exit_and_the_players_escape_wins) {
  WholeMatch m;
  ASSERT_TRUE(m.ok);
  m.Click("ButtChild");
  ASSERT_TRUE(m.gc->gameStarted);
  for (size_t i = 0; i < 4; ++i) {
    fb::Generator* gen = m.Gen(i);
    EXPECT_FALSE(m.goal->active) << "before repair " << i + 1;
    ASSERT_TRUE(m.SwipeTo(
        m.me, [&] { return gen->transform().position(); }, 0.3f))
        << "generator " << i;
    ASSERT_TRUE(m.Until([&] { return gen->repaired(); }, 3.0f))
        << "generator " << i << " at " << gen->health();
  }
  m.Frame();
  EXPECT_EQ(m.gc->numRepaired, 4);
  EXPECT_TRUE(m.goal->active);
  EXPECT_TRUE(m.Active("ExitBlock"));
  EXPECT_TRUE(m.Active("ExitRing"));
  EXPECT_EQ(m.ctx.log->Count("Here False"), 1u);
  EXPECT_EQ(m.ctx.log->Count("Show exits"), 1u);
  EXPECT_EQ(m.Label("NumRepaired"), "4/4");
  EXPECT_FALSE(m.Active("Result"));

  const float repairPoints = m.me->score();
  EXPECT_NEAR(repairPoints, 80.0f, 1.0f);
  const fb::Ref<fb::Character> me = m.me;
  ASSERT_TRUE(m.SwipeTo(
      m.me, [&] { return m.PositionOf("ExitPoint"); }, 0.3f, [&] { return m.gc->gameOver; }));
  ASSERT_TRUE(m.gc->gameOver);
  EXPECT_FALSE(m.gc->gameStarted);
  EXPECT_EQ(m.gc->numEscaped, 1);
  EXPECT_EQ(m.ctx.log->CountPrefix("Me (Character) escaped "), 1u);
  m.Frame();
  EXPECT_FALSE(me) << "the escaped kid leaves the map";

  ASSERT_TRUE(m.Active("Result"));
  EXPECT_EQ(m.Label("ResultState"), "ПОБЕДА");
  EXPECT_EQ(m.Label("ResultReward"), "150");
  // The escaping player still counted as present: 500 for it and 500 for the other kid.
  EXPECT_FLOAT_EQ(m.maniac->score(), 1000.0f);
  EXPECT_EQ(m.Label("ResultManiac"), "1000");
  // The escape adds the player's score once, the end of the match once more.
  const int escaped = static_cast<int>(me->score());
  EXPECT_EQ(escaped, static_cast<int>(repairPoints + 1500.0f));
  EXPECT_EQ(m.gc->playerScore(), 2 * escaped + static_cast<int>(m.kid2->score()));
  EXPECT_EQ(m.Label("ResultKids"), std::to_string(m.gc->playerScore()));
  EXPECT_EQ(m.Label("Score"), std::to_string(escaped));
}

TEST(WholeMatch, maniac_catches_a_kid_which_is_caged_and_released_on_time) {
  WholeMatch m;
  ASSERT_TRUE(m.ok);
  m.Click("ButtManiac");
  ASSERT_TRUE(m.gc->gameStarted);
  EXPECT_TRUE(m.gc->player == m.maniac);
  EXPECT_FALSE(m.Active("Me"));
  ASSERT_NE(m.maniac->GetComponent<fb::UserInput>(), nullptr);

  fb::Character* kid = m.kid1;
  ASSERT_TRUE(m.SwipeTo(
      m.maniac, [&] { return kid->transform().position(); }, 0.0f, [&] { return kid->IsDead(); }));
  ASSERT_TRUE(kid->IsDead());
  const double caughtAt =
      fb::Time::timeAsDouble;  // the next frame's start: the catch was in the last one
  const glm::vec3 where = kid->transform().position();
  EXPECT_EQ(m.ctx.log->Count("Catch"), 1u);
  EXPECT_TRUE(kid->GetComponent<fb::RigidBody>()->isKinematic());
  EXPECT_FALSE(kid->GetComponent<fb::Collider>()->enabled());

  m.Hold(2.1f);
  EXPECT_FLOAT_EQ(m.maniac->score(), 0.0f);
  EXPECT_LT(GroundDistance(kid->transform().position(), where), 1e-3f)
      << Text3(kid->transform().position());
  m.Hold(0.2f);
  EXPECT_FLOAT_EQ(m.maniac->score(), 150.0f);
  EXPECT_LT(GroundDistance(kid->transform().position(), m.PositionOf("CageIn")), 1e-3f);
  EXPECT_TRUE(m.ctx.Get<fb::Cage>("Cage")->isFull);
  EXPECT_FALSE(m.Active("CageRing")) << "the cage ring is for the player's own kid only";

  m.Hold(static_cast<float>(caughtAt + 9.15 - fb::Time::timeAsDouble));
  EXPECT_TRUE(kid->IsDead());
  EXPECT_LT(GroundDistance(kid->transform().position(), m.PositionOf("CageIn")), 1e-3f);
  m.Hold(0.1f);
  EXPECT_FALSE(kid->IsDead());
  EXPECT_FALSE(m.ctx.Get<fb::Cage>("Cage")->isFull);
  EXPECT_LT(GroundDistance(kid->transform().position(), m.PositionOf("CageOut")), 0.05f)
      << Text3(kid->transform().position());
  EXPECT_FALSE(kid->GetComponent<fb::RigidBody>()->isKinematic());
  EXPECT_TRUE(kid->GetComponent<fb::Collider>()->enabled());
  EXPECT_EQ(m.ctx.log->Count("Catch"), 1u);
  EXPECT_TRUE(m.gc->gameStarted);
}

// The player's own kid runs into the standing maniac: caught, swipes do nothing while it is out
// of play, the cage ring runs for the 7 s in the cage, and after the release the swipes work
// again from the release point.
TEST(WholeMatch, players_kid_is_caught_watches_the_cage_ring_and_plays_on) {
  WholeMatch m;
  ASSERT_TRUE(m.ok);
  m.Click("ButtChild");
  ASSERT_TRUE(m.gc->gameStarted);
  // The kid starts facing north, away from the maniac to its south.
  ASSERT_TRUE(m.SwipeTo(
      m.me, [&] { return m.maniac->transform().position(); }, 0.0f,
      [&] { return m.me->IsDead(); }));
  ASSERT_TRUE(m.me->IsDead());
  const double caughtAt = fb::Time::timeAsDouble;
  const glm::vec3 where = m.me->transform().position();
  EXPECT_LT(GroundDistance(where, m.maniac->transform().position()), fb::Maniac::kTouchDistance);

  // Dragging while caught moves nothing.
  const glm::vec2 press(640.0f, 360.0f);
  m.Frame({{PointerEvent::Down, press}});
  for (int i = 0; i < 30; ++i) m.Frame({{PointerEvent::Move, press + glm::vec2(0.0f, 150.0f)}});
  EXPECT_FALSE(m.me->isMoving);
  EXPECT_LT(GroundDistance(m.me->transform().position(), where), 1e-3f);
  m.Frame({{PointerEvent::Up, press + glm::vec2(0.0f, 150.0f)}});

  m.Hold(static_cast<float>(caughtAt + 2.3 - fb::Time::timeAsDouble));
  EXPECT_LT(GroundDistance(m.me->transform().position(), m.PositionOf("CageIn")), 1e-3f);
  EXPECT_TRUE(m.Active("CageRing"));
  m.Hold(3.5f);
  EXPECT_TRUE(m.Active("CageRing"));
  const float fill = m.ctx.Get<fb::Image>("CageRing")->fillAmount;
  EXPECT_NEAR(fill, 0.5f, 0.05f) << "half of the seven seconds have passed";

  m.Hold(static_cast<float>(caughtAt + 9.3 - fb::Time::timeAsDouble));
  EXPECT_FALSE(m.me->IsDead());
  EXPECT_FALSE(m.Active("CageRing"));
  const glm::vec3 out = m.PositionOf("CageOut");
  EXPECT_LT(GroundDistance(m.me->transform().position(), out), 0.05f)
      << Text3(m.me->transform().position());

  // Free again: a swipe to the right runs the kid toward +x.
  const glm::vec3 target = out + glm::vec3(3.0f, 0.0f, 0.0f);
  ASSERT_TRUE(m.SwipeTo(
      m.me, [&] { return target; }, 0.3f, nullptr, 3.0f))
      << Text3(m.me->transform().position());
  EXPECT_TRUE(m.gc->gameStarted);
  EXPECT_EQ(m.ctx.log->Count("Catch"), 1u);
}

// The clock running out decides the match for the maniac side, whichever side the player took.
struct ClockRow {
  const char* name;
  const char* button;
  const char* state;
  const char* reward;
  const char* line;
};

class WholeMatchClock : public ::testing::TestWithParam<ClockRow> {};

TEST_P(WholeMatchClock, running_out_shows_the_result) {
  const ClockRow& row = GetParam();
  WholeMatch m(2.0f);
  ASSERT_TRUE(m.ok);
  m.Click(row.button);
  ASSERT_TRUE(m.gc->gameStarted);
  m.Hold(1.9f);
  EXPECT_TRUE(m.gc->gameStarted);
  EXPECT_EQ(m.Label("Time"), "1");
  EXPECT_FALSE(m.Active("Result"));
  m.Hold(0.15f);
  EXPECT_TRUE(m.gc->gameOver);
  EXPECT_FALSE(m.gc->gameStarted);
  EXPECT_EQ(m.Label("Time"), "0");
  EXPECT_EQ(m.ctx.log->Count(row.line), 1u);
  ASSERT_TRUE(m.Active("Result"));
  EXPECT_EQ(m.Label("ResultState"), row.state);
  EXPECT_EQ(m.Label("ResultReward"), row.reward);
  EXPECT_EQ(m.Label("ResultManiac"), "1000") << "500 for each of the two kids on the map";
  // The clock stood still from then on and the result stays.
  const float clock = m.gc->timer();
  m.Hold(1.0f);
  EXPECT_FLOAT_EQ(m.gc->timer(), clock);
  EXPECT_EQ(m.Label("ResultState"), row.state);
}

INSTANTIATE_TEST_SUITE_P(
    Sides, WholeMatchClock,
    ::testing::Values(ClockRow{"Kid", "ButtChild", "ПРОИГРЫШ", "100", "Call loose 0"},
                      ClockRow{"Maniac", "ButtManiac", "ПОБЕДА", "150", "Call win 0"}),
    fbtest::ParamName());

}  // namespace

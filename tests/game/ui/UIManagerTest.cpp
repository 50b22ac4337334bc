#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Transform.h"
#include "engine/runtime/SceneManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "game/objectives/Generator.h"
#include "game/ui/UIFollowTarget.h"
#include "game/ui/UIManager.h"
#include "tests/support/ParamName.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fb::GameController;
using fb::UIManager;
using fbtest::SceneTestContext;

// The HUD fixture: a controller with three computer kids and the player's kid, two exits,
// three generators (indices 0, 1 and an out-of-range 9), two generator and three exit
// indicators, the cage ring, the result panel and a marker row holding one old marker.
struct Hud {
  explicit Hud(float dt = 1.0f / 60.0f) : ctx(dt) {
    ok = ctx.LoadFixture("game/ui/fixtures/hud.json");
    if (!ok) return;
    ui = UIManager::instance.get();
    gc = GameController::instance.get();
  }
  std::string Text(const char* name) { return ctx.Get<fb::Text>(name)->text; }
  bool Active(const char* name) { return ctx.Find(name)->activeSelf(); }
  fb::UIFollowTarget* Arrow(const char* name) { return ctx.Get<fb::UIFollowTarget>(name); }
  // A running match without the whole start sequence.
  void Running() {
    ctx.Step(1);
    gc->gameStarted = true;
  }

  SceneTestContext ctx;
  bool ok = false;
  UIManager* ui = nullptr;
  GameController* gc = nullptr;
};

// Runs a call inside the Update phase of the next frame, as the game's own callers do (a
// sequence started between frames would see its first wait end a frame later).
struct FrameHook : fb::Behaviour {
  std::function<void()> fn;
  void Update() {
    if (!fn) return;
    auto f = std::move(fn);
    fn = nullptr;
    f();
  }
};

void CallInFrame(SceneTestContext& ctx, std::function<void()> fn) {
  FrameHook* hook = ctx.Find("Game")->GetComponent<FrameHook>();
  if (!hook) hook = ctx.Find("Game")->AddComponent<FrameHook>();
  hook->fn = std::move(fn);
  ctx.Step(1);
}

// ---- the clock ----

struct ClockRow {
  const char* name;
  float timer;  // left on the clock before the frame
  float dt;
  int frames;
  const char* text;
  bool runsOut;
};

class HudClock : public ::testing::TestWithParam<ClockRow> {};

TEST_P(HudClock, shows_whole_seconds_rounded_up_and_runs_out_once) {
  const ClockRow& r = GetParam();
  Hud h(r.dt);
  ASSERT_TRUE(h.ok);
  h.Running();
  h.ui->timer = r.timer;
  h.ctx.Step(r.frames);
  EXPECT_EQ(h.Text("Time"), r.text) << "timer " << h.ui->timer;
  EXPECT_EQ(h.ctx.log->CountPrefix("Call loose "), r.runsOut ? 1u : 0u);
  if (r.runsOut) {
    EXPECT_EQ(h.ui->timer, 0.0f);
    EXPECT_FALSE(h.gc->gameStarted);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Edges, HudClock,
    ::testing::Values(
        ClockRow{"twelve_and_a_half_shows_13", 12.75f, 0.25f, 1, "13", false},
        ClockRow{"half_a_second_shows_1", 0.75f, 0.25f, 1, "1", false},
        ClockRow{"five_thousandths_show_0", 0.255f, 0.25f, 1, "0", false},
        ClockRow{"passing_zero_stops_at_exactly_0", 0.1f, 0.25f, 1, "0", true},
        ClockRow{"landing_on_zero_runs_out", 0.5f, 0.25f, 2, "0", true},
        ClockRow{"stays_out_after_the_end", 0.1f, 0.25f, 8, "0", true},
        ClockRow{"zero_clock_never_runs_out", 0.0f, 0.25f, 8, "0", false},
        ClockRow{"negative_clock_never_runs_out", -3.0f, 0.25f, 8, "-2", false},
        ClockRow{"minus_a_hundredth_shows_0_without_a_sign", -1.0f, 0.25f, 1, "0", false},
        // Far beyond any integer type: the float's own digits, not a wrapped cast.
        ClockRow{"huge_clock_prints_every_digit", 1e20f, 0.25f, 1, "100000002004087734272", false}),
    fbtest::ParamName());

TEST(HudClock, starts_at_the_match_length_and_stands_still_in_the_menu) {
  Hud h;
  ASSERT_TRUE(h.ok);
  h.ctx.Step(30);
  EXPECT_EQ(h.ui->timer, 90.0f);
  EXPECT_EQ(h.Text("Time"), "");
  EXPECT_EQ(h.Text("NumKids"), "Kids");
}

// ---- the clock decides the match ----

struct OutcomeRow {
  const char* name;
  bool playerIsManiac;
  const char* logLine;
  const char* state;
  const char* reward;
  const char* marker;
};

class HudTimeOver : public ::testing::TestWithParam<OutcomeRow> {};

TEST_P(HudTimeOver, opens_the_result_panel_for_the_maniac_side) {
  const OutcomeRow& r = GetParam();
  Hud h(0.25f);
  ASSERT_TRUE(h.ok);
  h.Running();
  if (r.playerIsManiac) h.gc->player = h.gc->maniac;
  h.gc->maniac->SetScore(320.7f);
  h.ctx.Get<fb::Character>("Kid1")->SetScore(10.9f);
  h.ctx.Get<fb::Character>("Kid2")->SetScore(20.0f);
  h.ui->timer = 0.2f;
  h.ctx.Step(3);

  EXPECT_EQ(h.ctx.log->Count(r.logLine), 1u);
  EXPECT_TRUE(h.Active("Result"));
  EXPECT_TRUE(h.Active(r.marker));
  EXPECT_EQ(h.Text("ResultState"), r.state);
  EXPECT_EQ(h.Text("ResultReward"), r.reward);
  // The controller adds 500 per kid still on the map before the panel reads the maniac's score.
  EXPECT_EQ(h.Text("ResultManiac"), "1820");
  EXPECT_EQ(h.Text("ResultKids"), std::to_string(h.gc->playerScore()));
  EXPECT_EQ(h.ctx.Get<fb::Image>("ResultPlayer")->sprite,
            r.playerIsManiac ? "icon-maniac" : "icon-kid");
}

INSTANTIATE_TEST_SUITE_P(Sides, HudTimeOver,
                         ::testing::Values(OutcomeRow{"as_maniac_a_win", true, "Call win 0",
                                                      "ПОБЕДА", "150", "WinMarker"},
                                           OutcomeRow{"as_kid_a_loss", false, "Call loose 0",
                                                      "ПРОИГРЫШ", "100", "LossMarker"}),
                         fbtest::ParamName());

// ---- counters ----

TEST(HudCounters, kids_counter_drops_only_when_a_kid_object_is_gone) {
  Hud h;
  ASSERT_TRUE(h.ok);
  h.Running();
  h.ctx.Step(1);
  EXPECT_EQ(h.Text("NumKids"), "Kids: 3/4");
  h.ctx.Get<fb::Character>("Kid2")->SetIsDead(true);  // caught and caged kids still count
  h.ctx.Step(1);
  EXPECT_EQ(h.Text("NumKids"), "Kids: 3/4");
  fb::Destroy(h.ctx.Find("Kid3"));
  h.ctx.Step(1);  // present until the end of this frame
  EXPECT_EQ(h.Text("NumKids"), "Kids: 3/4");
  h.ctx.Step(1);
  EXPECT_EQ(h.Text("NumKids"), "Kids: 2/4");
}

TEST(HudCounters, repairs_light_markers_in_order_and_the_counter_tops_out_at_4_of_4) {
  Hud h;
  ASSERT_TRUE(h.ok);
  h.ctx.Step(1);
  h.gc->countGenerationStage = 6;
  h.ui->Stage("Stage: Generation", true);
  EXPECT_EQ(h.Text("Stage"), "Stage: Generation");
  // The old marker stays: the generation stage only appends.
  ASSERT_EQ(h.ui->imageList.size(), 6u);
  EXPECT_EQ(h.ctx.Find("Markers")->transform().childCount(), 7);

  const char* expected[] = {"1/4", "2/4", "3/4", "4/4", "4/4", "4/4"};
  for (int i = 0; i < 6; ++i) {
    h.ui->GeneratorRepaired(nullptr);
    EXPECT_EQ(h.Text("NumRepaired"), expected[i]) << "repair " << i + 1;
    for (int m = 0; m < 6; ++m) {
      const fb::Image* marker = h.ui->imageList[static_cast<size_t>(m)].get();
      EXPECT_EQ(marker->gameObject()->activeSelf(), m <= i)
          << "marker " << m << " after repair " << i + 1;
      if (m <= i) {
        EXPECT_EQ(marker->color, glm::vec4(1.0f));
      }
    }
  }
  EXPECT_EQ(h.ui->numRepaired, 6);
}

TEST(HudCounters, repairs_with_no_markers_light_nothing_and_stay_at_0) {
  Hud h;
  ASSERT_TRUE(h.ok);
  h.ctx.Step(1);
  h.ui->GeneratorRepaired(nullptr);
  h.ui->GeneratorRepaired(nullptr);
  EXPECT_EQ(h.ui->numRepaired, 0);
  EXPECT_EQ(h.Text("NumRepaired"), "0/4");
}

TEST(HudCounters, exit_stage_replaces_every_marker_with_one_per_exit) {
  Hud h;
  ASSERT_TRUE(h.ok);
  h.ctx.Step(1);
  h.ui->Stage("Stage: Generation", true);
  h.ui->GeneratorRepaired(nullptr);
  h.ui->Stage("Stage: Exit", false);
  EXPECT_EQ(h.Text("Stage"), "Stage: Exit");
  ASSERT_EQ(h.ui->imageList.size(), 2u);
  EXPECT_EQ(h.ui->numRepaired, 1);
  h.ctx.Step(1);  // the old markers go at the end of the frame
  const auto& children = h.ctx.Find("Markers")->transform().children();
  ASSERT_EQ(children.size(), 2u);
  EXPECT_TRUE(h.ui->imageList[0] == children[0]->gameObject()->GetComponent<fb::Image>());
  EXPECT_EQ(children[1]->gameObject()->name(), "GoalMarker");
}

// ---- indicators ----

TEST(HudIndicators, show_exits_serves_as_many_exits_as_there_are_and_hides_generators) {
  Hud h;
  ASSERT_TRUE(h.ok);
  h.ctx.Step(1);
  h.gc->player = h.ctx.Get<fb::Character>("Kid1");
  h.ctx.Find("GenArrow0")->SetActive(true);
  h.ctx.Find("GenArrow1")->SetActive(true);
  h.ui->ShowExits();

  EXPECT_EQ(h.ctx.log->Count("Show exits"), 1u);
  EXPECT_TRUE(h.Active("ExitArrow0"));
  EXPECT_TRUE(h.Active("ExitArrow1"));
  EXPECT_FALSE(h.Active("ExitArrow2"));
  EXPECT_TRUE(h.Arrow("ExitArrow0")->target == h.ctx.Find("Exit1"));
  EXPECT_TRUE(h.Arrow("ExitArrow1")->target == h.ctx.Find("Exit2"));
  EXPECT_TRUE(h.Arrow("ExitArrow1")->player == h.ctx.Find("Kid1"));
  EXPECT_TRUE(h.Arrow("ExitArrow2")->target.IsEmpty());
  EXPECT_FALSE(h.Active("GenArrow0"));
  EXPECT_FALSE(h.Active("GenArrow1"));
  for (const auto& l : h.ctx.log->lines) {
    if (l.text == "Show exits") {
      EXPECT_EQ(l.level, fb::LogLevel::Warning);
    }
  }
}

TEST(HudIndicators, every_indicator_keeps_clear_of_the_clock_the_score_and_the_counters) {
  Hud h;
  ASSERT_TRUE(h.ok);
  h.ctx.Step(1);
  std::vector<fb::UIFollowTarget*> all;
  for (auto* list : {&h.ui->indicators, &h.ui->indicatorGoal})
    for (const auto& i : *list) all.push_back(i.get());
  ASSERT_FALSE(all.empty());
  for (fb::UIFollowTarget* arrow : all) {
    std::vector<std::string> names;
    for (const auto& r : arrow->keepOut) names.push_back(r->gameObject()->name());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"Markers", "NumKids", "NumRepaired", "Score", "Time"}))
        << arrow->gameObject()->name();
  }
}

TEST(HudIndicators, show_generator_aims_its_indicator_also_when_hiding_it) {
  Hud h;
  ASSERT_TRUE(h.ok);
  h.ctx.Step(1);
  fb::Generator* gen1 = h.ctx.Get<fb::Generator>("Gen1");
  h.ui->ShowGenerator(gen1, h.ctx.Find("Maniac"), true);
  EXPECT_TRUE(h.Active("GenArrow1"));
  EXPECT_FALSE(h.Active("GenArrow0"));
  EXPECT_TRUE(h.Arrow("GenArrow1")->target == h.ctx.Find("Gen1"));
  EXPECT_TRUE(h.Arrow("GenArrow1")->player == h.ctx.Find("Maniac"));

  h.ui->ShowGenerator(gen1, h.ctx.Find("Kid2"), false);
  EXPECT_FALSE(h.Active("GenArrow1"));
  EXPECT_TRUE(h.Arrow("GenArrow1")->player == h.ctx.Find("Kid2"));
}

TEST(HudIndicators, show_generator_ignores_absent_and_out_of_range_generators) {
  Hud h;
  ASSERT_TRUE(h.ok);
  h.ctx.Step(1);
  fb::Generator* gen0 = h.ctx.Get<fb::Generator>("Gen0");
  h.ui->ShowGenerator(nullptr, h.ctx.Find("Maniac"), true);
  h.ui->ShowGenerator(h.ctx.Get<fb::Generator>("Gen9"), h.ctx.Find("Maniac"), true);
  gen0->index = -1;
  h.ui->ShowGenerator(gen0, h.ctx.Find("Maniac"), true);
  EXPECT_FALSE(h.Active("GenArrow0"));
  EXPECT_FALSE(h.Active("GenArrow1"));
  EXPECT_TRUE(h.Arrow("GenArrow0")->target.IsEmpty());
}

// ---- the cage ring ----

TEST(HudCageRing, fills_over_the_release_time_and_hides_itself) {
  Hud h(0.25f);
  ASSERT_TRUE(h.ok);
  h.ctx.Step(1);
  fb::Image* ring = h.ctx.Get<fb::Image>("CageRing");
  CallInFrame(h.ctx, [&] { h.ui->IndicatorCage({1, 0, 2}, 1.0f); });
  EXPECT_TRUE(h.Active("CageRing"));
  EXPECT_FLOAT_EQ(ring->fillAmount, 0.25f);
  // Hiding the ring does not end the run: it belongs to the manager.
  h.ctx.Find("CageRing")->SetActive(false);
  h.ctx.Step(1);
  EXPECT_FLOAT_EQ(ring->fillAmount, 0.5f);
  EXPECT_TRUE(h.Active("CageRing"));  // the first resumed step shows it again
  h.ctx.Step(2);
  EXPECT_FLOAT_EQ(ring->fillAmount, 1.0f);
  h.ctx.Step(1);  // 1 is not more than 1: one more step
  EXPECT_TRUE(h.Active("CageRing"));
  h.ctx.Step(1);
  EXPECT_FALSE(h.Active("CageRing"));
  EXPECT_EQ(h.ctx.scene().sequenceCount(), 0u);
}

struct CageEdgeRow {
  const char* name;
  float time;
  bool visibleAfterCall;
  bool visibleAfterOneFrame;
};

class HudCageRingEdges : public ::testing::TestWithParam<CageEdgeRow> {};

TEST_P(HudCageRingEdges, degenerate_times_never_store_nan) {
  const CageEdgeRow& r = GetParam();
  Hud h(0.25f);
  ASSERT_TRUE(h.ok);
  h.ctx.Step(1);
  fb::Image* ring = h.ctx.Get<fb::Image>("CageRing");
  CallInFrame(h.ctx, [&] { h.ui->IndicatorCage({0, 0, 0}, r.time); });
  EXPECT_EQ(h.Active("CageRing"), r.visibleAfterCall);
  EXPECT_FALSE(std::isnan(ring->fillAmount));
  EXPECT_EQ(ring->drawnFill(), r.time < 0 ? 0.0f : 1.0f);
  h.ctx.Step(1);
  EXPECT_EQ(h.Active("CageRing"), r.visibleAfterOneFrame);
}

INSTANTIATE_TEST_SUITE_P(
    Times, HudCageRingEdges,
    ::testing::Values(CageEdgeRow{"zero_shows_full_for_one_frame", 0.0f, true, false},
                      CageEdgeRow{"negative_hides_at_once", -1.0f, false, false}),
    fbtest::ParamName());

TEST(HudCageRing, second_run_keeps_filling_after_the_first_hides_the_ring) {
  Hud h(0.25f);
  ASSERT_TRUE(h.ok);
  h.ctx.Step(1);
  fb::Image* ring = h.ctx.Get<fb::Image>("CageRing");
  CallInFrame(h.ctx, [&] { h.ui->IndicatorCage({0, 0, 0}, 0.5f); });
  CallInFrame(h.ctx, [&] { h.ui->IndicatorCage({0, 0, 0}, 3.0f); });
  for (int i = 0; i < 5 && h.ctx.scene().sequenceCount() > 1; ++i) h.ctx.Step(1);
  ASSERT_EQ(h.ctx.scene().sequenceCount(), 1u);
  EXPECT_FALSE(h.Active("CageRing"));  // the first run is over and hid the ring
  const float before = ring->fillAmount;
  h.ctx.Step(1);
  EXPECT_GT(ring->fillAmount, before);
}

// ---- starting a match ----

TEST(HudStart, side_button_raises_the_start_events_then_starts_the_match) {
  Hud h;
  ASSERT_TRUE(h.ok);
  h.ctx.Step(1);
  bool hudShownBeforeMenuCloses = false;
  h.ui->onRemoveUI.Add(&h, [&] { hudShownBeforeMenuCloses = h.Active("MatchHud"); });
  h.ctx.Get<fb::Button>("ButtChild")->Click();
  EXPECT_TRUE(hudShownBeforeMenuCloses);
  EXPECT_FALSE(h.Active("Menu"));
  EXPECT_TRUE(h.gc->gameStarted);
  EXPECT_TRUE(h.gc->player == h.ctx.Find("Me")->GetComponent<fb::Character>());
  EXPECT_EQ(h.Text("Stage"), "Stage: Generation");
}

TEST(HudStart, maniac_button_starts_the_maniac_side) {
  Hud h;
  ASSERT_TRUE(h.ok);
  h.ctx.Step(1);
  h.ctx.Get<fb::Button>("ButtManiac")->Click();
  EXPECT_TRUE(h.gc->gameStarted);
  EXPECT_TRUE(h.gc->player == h.gc->maniac);
}

TEST(HudStart, side_button_without_a_handler_does_nothing) {
  Hud h;
  ASSERT_TRUE(h.ok);
  h.ctx.Step(1);
  UIManager::onStartGame.Remove(h.ui, &UIManager::StartGame);
  h.ctx.Get<fb::Button>("ButtManiac")->Click();
  EXPECT_FALSE(h.gc->gameStarted);
  EXPECT_TRUE(h.Active("Menu"));
  UIManager::onStartGame.Add(h.ui, &UIManager::StartGame);  // the manager takes it back on destroy
}

// ---- a HUD the scene left unwired ----

// Only the clock is set: every label, panel, template, container and button is missing. The
// manager skips what it cannot reach and still decides the match.
TEST(HudUnwired, missing_scene_references_are_skipped_and_the_clock_still_decides) {
  SceneTestContext ctx(0.25f);
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [
    {"name": "Game", "components": [{"type": "GameController"}]},
    {"name": "HUD", "components": [{"type": "UIManager", "gameTime": 0.5}]}]})"));
  ctx.Step(1);
  UIManager* ui = UIManager::instance.get();
  GameController* gc = GameController::instance.get();
  ui->Stage("Stage: Generation", true);
  ui->GeneratorRepaired(nullptr);
  ui->Stage("Stage: Exit", false);
  ui->ShowExits();
  ui->IndicatorCage({0, 0, 0}, 7.0f);
  EXPECT_TRUE(ui->imageList.empty());
  EXPECT_EQ(ui->numRepaired, 0);

  gc->gameStarted = true;
  ctx.Step(3);
  EXPECT_EQ(ui->timer, 0.0f);
  EXPECT_EQ(ctx.log->CountPrefix("Call "), 1u);
  EXPECT_FALSE(gc->gameStarted);
}

// ---- reloading the map ----

class SceneDirectory {
 public:
  explicit SceneDirectory(const std::string& dir) : _old(fb::SceneManager::sceneDirectory()) {
    fb::SceneManager::SetSceneDirectory(dir);
  }
  ~SceneDirectory() { fb::SceneManager::SetSceneDirectory(_old); }

 private:
  std::string _old;
};

TEST(HudReload, after_ten_reloads_each_static_list_holds_one_handler_of_the_new_manager) {
  SceneTestContext ctx;
  SceneDirectory dir(fbtest::TestPath("game/ui/fixtures/reload"));
  const fb::LoadResult first = fb::SceneManager::LoadImmediately("Game2");
  ASSERT_TRUE(first.error.reason.empty()) << first.error.message();
  ctx.Step(1);
  for (int i = 0; i < 10; ++i) {
    const fb::Ref<UIManager> before = UIManager::instance;
    if (i % 2 == 0)
      UIManager::instance->RestartGame();
    else
      ctx.Get<fb::Button>("Restart")->Click();  // the result panel's restart
    ctx.Step(1);
    ASSERT_TRUE(UIManager::instance) << "reload " << i;
    EXPECT_FALSE(before) << "reload " << i << ": the old manager is still there";
    EXPECT_EQ(UIManager::onStartGame.size(), 1u) << "reload " << i;
    EXPECT_EQ(UIManager::onWinNewGame.size(), 1u) << "reload " << i;
    EXPECT_EQ(UIManager::onEndGame.size(), 1u) << "reload " << i;
  }
  fb::SceneManager::Unload();
  EXPECT_TRUE(UIManager::onStartGame.empty());
  EXPECT_TRUE(UIManager::onWinNewGame.empty());
  EXPECT_TRUE(UIManager::onEndGame.empty());
}

}  // namespace

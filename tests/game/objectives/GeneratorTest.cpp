/*
 * Steps a small scene holding one generator, two kids and a maniac, and checks what a frame does
 * to the generator's health, the scores, the sign and the ring. Each test builds a
 * GeneratorFixture, moves characters by writing their positions, and then steps the context so
 * that the generator sees the new distances. At the default step of 0.1 s a kid in range adds 0.1
 * health and the maniac takes away 0.2, and most expected values here follow from those two rates.
 * The parameterised suite covers the range edges in one frame, while the single tests cover runs
 * of frames, completion and the start and stop callbacks.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/ui/Image.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "game/objectives/Generator.h"
#include "tests/support/ParamName.h"
#include "tests/support/SceneTestContext.h"

namespace {

struct GeneratorFixture {
  // The handlers are added after the first step, so starts and stops count from zero whatever that
  // first frame announced. They capture this, so a fixture must stay where it was built.
  explicit GeneratorFixture(float dt = 0.1f) : ctx(dt) {
    ctx.LoadFixture("game/objectives/generator_scene.json");
    ctx.Step(1);
    gen = ctx.Get<fb::Generator>("Gen");
    kid1 = ctx.Get<fb::Character>("Kid1");
    kid2 = ctx.Get<fb::Character>("Kid2");
    maniac = ctx.Get<fb::Character>("Maniac");
    ring = ctx.Get<fb::Image>("Ring");
    sign = ctx.Find("Sign");
    gen->onStartRepair.Add(this, [this](fb::Generator*) { ++starts; });
    gen->onStopRepair.Add(this, [this](fb::Generator*) { ++stops; });
  }
  // Distances in these tests are plain x offsets, so the sign of x only picks the side of the
  // generator.
  void Place(fb::Character* c, float x) { c->transform().SetPosition({x, 0, 0}); }

  fbtest::SceneTestContext ctx;
  fb::Generator* gen = nullptr;
  fb::Character* kid1 = nullptr;
  fb::Character* kid2 = nullptr;
  fb::Character* maniac = nullptr;
  fb::Image* ring = nullptr;
  fb::GameObject* sign = nullptr;
  int starts = 0;
  int stops = 0;
};

// One frame of 0.1 s at the range edges: the range (0.6) is inclusive for kids and the maniac.
struct RangeRow {
  const char* name;
  float kidDistance;     // kid1's distance, or < 0 for away
  float maniacDistance;  // or < 0 for away
  float startHealth;
  float health;  // after the frame
  float kidScore;
  float maniacScore;
  bool sign;
};

class GeneratorRange : public ::testing::TestWithParam<RangeRow> {};

TEST_P(GeneratorRange, repair_undo_and_points) {
  const RangeRow& row = GetParam();
  GeneratorFixture f;
  f.gen->SetHealth(row.startHealth);
  if (row.kidDistance >= 0) f.Place(f.kid1, row.kidDistance);
  // The maniac goes to the negative side, opposite the kid: with 0.3 for both they stand 0.6
  // apart, not in the same spot.
  if (row.maniacDistance >= 0) f.Place(f.maniac, -row.maniacDistance);
  f.ctx.Step(1);
  EXPECT_NEAR(f.gen->health(), row.health, 1e-5f);
  EXPECT_NEAR(f.kid1->score(), row.kidScore, 1e-5f);
  EXPECT_NEAR(f.maniac->score(), row.maniacScore, 1e-5f);
  EXPECT_EQ(f.sign->activeSelf(), row.sign);
  // The ring shows the repair still to do: health 49.8 gives a fill of 0.502.
  EXPECT_NEAR(f.ring->fillAmount, (100.0f - row.health) / 100.0f, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, GeneratorRange,
    ::testing::Values(
        RangeRow{"KidAtRange", 0.6f, -1, 0, 0.1f, 1, 0, true},
        RangeRow{"KidBeyond", 0.6001f, -1, 0, 0, 0, 0, false},
        RangeRow{"ManiacAtRange", -1, 0.6f, 50, 49.8f, 0, 1, false},
        RangeRow{"ManiacBeyond", -1, 0.6001f, 50, 50, 0, 0, false},
        // The float on either side of the range decides as the distance does.
        RangeRow{"KidOneFloatInside", std::nextafter(0.6f, 0.0f), -1, 0, 0.1f, 1, 0, true},
        RangeRow{"KidOneFloatBeyond", std::nextafter(0.6f, 1.0f), -1, 0, 0, 0, 0, false},
        RangeRow{"ManiacOneFloatBeyond", -1, std::nextafter(0.6f, 1.0f), 50, 50, 0, 0, false},
        RangeRow{"ManiacAloneAtZero", -1, 0.3f, 0, 0, 0, 1, false},
        // The sign stays on although the repair goes backwards.
        RangeRow{"KidAndManiac", 0.3f, 0.3f, 50, 49.9f, 1, 1, true}),
    fbtest::ParamName());

// Ten frames of two kids give 10 * 2 * 0.1 = 2 health. The maniac then takes 0.2 a frame, exactly
// what both kids add, so the health stands still while both remain listed.
TEST(Generator, two_kids_repair_twice_as_fast_and_maniac_cancels_them) {
  GeneratorFixture f;
  f.Place(f.kid1, 0.2f);
  f.Place(f.kid2, -0.2f);
  f.ctx.Step(10);
  EXPECT_NEAR(f.gen->health(), 2.0f, 1e-4f);
  f.maniac->transform().SetPosition({0, 0, 0.1f});
  f.ctx.Step(10);
  EXPECT_NEAR(f.gen->health(), 2.0f, 1e-4f);
  EXPECT_EQ(f.gen->kids.size(), 2u);
}

// The kid's 0.1 lifts 99.95 to 100.05, past the 100 needed. Had the maniac's 0.2 still been taken
// in that frame, the health would be 99.85. The maniac earns its point all the same.
TEST(Generator, completing_frame_reports_once_without_undo) {
  GeneratorFixture f;
  int repaired = 0;
  f.gen->onRepaired.Add(&repaired, [&](fb::Generator* g) {
    ++repaired;
    EXPECT_EQ(g, f.gen);
  });
  f.gen->SetHealth(99.95f);
  f.Place(f.kid1, 0.0f);
  f.maniac->transform().SetPosition({0, 0, 0.5f});
  f.ctx.Step(1);
  EXPECT_EQ(repaired, 1);
  EXPECT_TRUE(f.gen->repaired());
  EXPECT_NEAR(f.gen->health(), 100.05f, 1e-3f) << "not clamped, not undone";
  EXPECT_NEAR(f.kid1->score(), 1.0f, 1e-5f);
  EXPECT_NEAR(f.maniac->score(), 1.0f, 1e-5f);
  EXPECT_TRUE(f.ctx.log->Contains("Repaired True"));
  EXPECT_FALSE(f.sign->activeSelf());
  f.ctx.Step(5);
  EXPECT_EQ(repaired, 1);
  EXPECT_NEAR(f.kid1->score(), 1.0f, 1e-5f) << "no points once repaired";
  EXPECT_NEAR(f.gen->health(), 100.05f, 1e-3f);
  // Health above 100 makes the fill slightly negative, (100 - 100.05) / 100 = -0.0005, hence a
  // bound and not an equality.
  EXPECT_LE(f.ring->fillAmount, 0.0f);
}

// The logged flag tells whether onRepaired had a handler: none is added here, while the test above
// adds one and expects True.
TEST(Generator, repair_without_handlers_says_so) {
  GeneratorFixture f;
  f.gen->SetHealth(99.95f);
  f.Place(f.kid1, 0.0f);
  f.ctx.Step(1);
  EXPECT_TRUE(f.ctx.log->Contains("Repaired False"));
}

// A start belongs to the change from no kids to some, and a stop to the last kid leaving. Two
// arrivals in one frame therefore give one start, and kid1 leaving while kid2 stays gives no stop.
TEST(Generator, start_and_stop_announcements_follow_the_kid_count) {
  GeneratorFixture f;
  f.Place(f.kid1, 0.1f);
  f.Place(f.kid2, -0.1f);
  f.ctx.Step(1);
  EXPECT_EQ(f.starts, 1);
  f.Place(f.kid1, 5.0f);
  f.ctx.Step(1);
  EXPECT_EQ(f.stops, 0);
  f.Place(f.kid2, -5.0f);
  f.ctx.Step(1);
  EXPECT_EQ(f.stops, 1);
  EXPECT_EQ(f.starts, 1);
  // They fire on a repaired generator too.
  f.gen->SetHealth(100.0f);
  f.Place(f.kid1, 0.1f);
  f.ctx.Step(1);
  f.Place(f.kid1, 5.0f);
  f.ctx.Step(1);
  EXPECT_EQ(f.starts, 2);
  EXPECT_EQ(f.stops, 2);
}

TEST(Generator, ring_shown_at_start_and_diagnostic_line) {
  GeneratorFixture f;
  EXPECT_TRUE(f.ring->gameObject()->activeSelf());
  f.gen->log = true;
  f.Place(f.kid1, 0.1f);
  // Out of the 0.6 range on purpose; 3.5 is the distance expected at the end of the logged line.
  f.maniac->transform().SetPosition({0, 0, 3.5f});
  f.ctx.Step(1);
  EXPECT_TRUE(f.ctx.log->Contains("1 0 3.5"));
}

// Being caught does not take a kid out of the range check, so one frame still adds the usual 0.1.
TEST(Generator, caught_kid_still_repairs) {
  GeneratorFixture f;
  f.kid1->SetIsDead(true);
  f.Place(f.kid1, 0.1f);
  f.ctx.Step(1);
  EXPECT_NEAR(f.gen->health(), 0.1f, 1e-5f);
}

}  // namespace

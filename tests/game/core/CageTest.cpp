#include <gtest/gtest.h>

#include <vector>

#include "engine/anim/Animator.h"
#include "engine/nav/NavAgent.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/time/Time.h"
#include "tests/game/core/CatchFixture.h"
#include "tests/support/ParamName.h"

namespace {

using fbtest::CatchFixture;

glm::vec3 PositionOf(fbtest::SceneTestContext& ctx, const char* name) {
  return ctx.Find(name)->transform().position();
}

glm::vec3 PositionOf(CatchFixture& f, const char* name) { return PositionOf(f.ctx, name); }

void ExpectNear(const glm::vec3& a, const glm::vec3& b) {
  EXPECT_NEAR(glm::distance(a, b), 0.0f, 1e-4f)
      << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y << ", " << b.z
      << ")";
}

// The whole life of one catch: caught, struck, caged at 2.2 s, released at 9.2 s.
TEST(CatchScenario, kid_is_caged_and_released_on_time) {
  CatchFixture f;
  fb::Animator* kidAnim = f.kidA->animator.get();
  fb::Animator* maniacAnim = f.maniacCh->animator.get();
  const int hitLayer = maniacAnim->GetLayerIndex("Hit");
  const glm::vec3 caughtAt(0.2f, 0, 0);
  f.Place(f.kidA, caughtAt);
  f.StepUntilCaught(f.kidA);
  ASSERT_TRUE(f.kidA->IsDead());
  const float catchTime = fb::Time::time;
  const float dt = f.ctx.dt();

  f.ctx.Simulate(0.25f);
  // A negative time means the trigger has not been set yet.
  EXPECT_LT(kidAnim->LastTriggerTime(f.kidA->deathAnimation), 0.0f) << "no fall before 0.3 s";
  f.ctx.Simulate(0.1f);
  const float death = kidAnim->LastTriggerTime(f.kidA->deathAnimation) - catchTime;
  EXPECT_GE(death, 0.3f - 1e-4f);
  // A wait ends on a frame boundary, so the fall may come up to one frame late but not early.
  EXPECT_LE(death, 0.3f + dt + 1e-4f);

  f.ctx.Simulate(0.8f);  // 1.15 s
  EXPECT_FLOAT_EQ(maniacAnim->GetLayerWeight(hitLayer), 1.0f);
  f.ctx.Simulate(0.1f);  // 1.25 s
  // Full weight at 1.15 s and none at 1.25 s bracket the end of the strike.
  EXPECT_FLOAT_EQ(maniacAnim->GetLayerWeight(hitLayer), 0.0f);

  f.ctx.Simulate(0.9f);  // 2.15 s: not caged yet, not scored yet
  EXPECT_FLOAT_EQ(f.maniacCh->score(), 0.0f);
  ExpectNear(f.kidA->transform().position(), caughtAt);
  f.ctx.Simulate(0.1f);  // 2.25 s
  EXPECT_FLOAT_EQ(f.maniacCh->score(), 150.0f);
  ExpectNear(f.kidA->transform().position(), PositionOf(f, "In1"));
  EXPECT_TRUE(f.ctx.Get<fb::Cage>("Cage1")->isFull);
  EXPECT_TRUE(f.ctx.log->Contains("Placed to cage KidA"));
  EXPECT_TRUE(f.kidA->IsDead());
  const float caged = kidAnim->LastTriggerTime(f.kidA->idleAnimation) - catchTime;
  EXPECT_NEAR(caged, 2.2f, dt + 1e-4f);

  f.ctx.Simulate(6.9f);  // 9.15 s
  EXPECT_TRUE(f.kidA->IsDead());
  f.ctx.Simulate(0.1f);  // 9.25 s
  EXPECT_FALSE(f.kidA->IsDead());
  EXPECT_FALSE(f.ctx.Get<fb::Cage>("Cage1")->isFull);
  ExpectNear(f.kidA->transform().position(), PositionOf(f, "Out1"));
  std::vector<fb::Collider*> colliders;
  f.kidA->gameObject()->GetComponentsInChildren<fb::Collider>(colliders, true);
  for (fb::Collider* c : colliders) EXPECT_TRUE(c->enabled());
  EXPECT_TRUE(f.kidA->GetComponent<fb::NavAgent>()->enabled());
  EXPECT_FALSE(f.kidA->GetComponent<fb::RigidBody>()->isKinematic());
  const float released = kidAnim->LastTriggerTime(f.kidA->idleAnimation) - catchTime;
  // Two waits in a row, 2.2 s and 7 s, can each overrun by a frame, hence twice the frame time as
  // tolerance.
  EXPECT_NEAR(released, 9.2f, 2 * dt + 1e-3f);
  // The caged kid was not caught a second time during the whole run.
  EXPECT_EQ(f.ctx.log->Count("Catch"), 1u);
}

// Order of the calls decides, not the kids' names: KidB comes first and gets the first cage.
// Filled cages stay in the list, so its size remains 2.
TEST(Cages, quick_catches_fill_cages_in_list_order) {
  CatchFixture f;
  f.cages->PlaceToCage(f.kidB);
  f.cages->PlaceToCage(f.kidA);
  ExpectNear(f.kidB->transform().position(), PositionOf(f, "In1"));
  ExpectNear(f.kidA->transform().position(), PositionOf(f, "In2"));
  EXPECT_TRUE(f.ctx.Get<fb::Cage>("Cage1")->isFull);
  EXPECT_TRUE(f.ctx.Get<fb::Cage>("Cage2")->isFull);
  EXPECT_EQ(f.cages->cageList.size(), 2u);
}

TEST(Cages, absent_kid_is_ignored_and_destroyed_kid_keeps_its_cage) {
  CatchFixture f;
  f.cages->PlaceToCage(nullptr);
  EXPECT_EQ(f.ctx.log->CountPrefix("Placed to cage "), 0u);
  f.kidA->SetIsDead(true);
  f.cages->PlaceToCage(f.kidA);
  fb::Destroy(f.kidA->gameObject());
  f.ctx.Simulate(7.5f);
  // The release was due at 7 s, but with the kid destroyed it does not happen and the cage is not
  // emptied.
  EXPECT_TRUE(f.ctx.Get<fb::Cage>("Cage1")->isFull);
  f.cages->PlaceToCage(f.kidA);  // gone by now
  EXPECT_EQ(f.ctx.log->CountPrefix("Placed to cage "), 1u);
}

TEST(Cages, released_kid_can_be_caught_again_at_once) {
  CatchFixture f;
  f.Place(f.kidA, {0.2f, 0, 0});
  f.StepUntilCaught(f.kidA);
  f.ctx.Simulate(9.3f);
  ASSERT_FALSE(f.kidA->IsDead());
  // The kid now stands at the exit, so the maniac is brought to it; 30 frames, half a second, must
  // be enough for the new catch.
  f.Place(f.maniacCh, f.kidA->transform().position() + glm::vec3(0.1f, 0, 0));
  f.StepUntilCaught(f.kidA, 30);
  EXPECT_TRUE(f.kidA->IsDead());
  EXPECT_EQ(f.ctx.log->Count("Catch"), 2u);
}

// One cage, three kids (KidA the player's) and a HUD: the scene where the cages run out.
struct OneCage {
  OneCage() : ctx(1.0f / 60.0f) {
    ctx.LoadFixture("game/core/one_cage_scene.json");
    ctx.Step(1);  // everything starts
    ctx.Get<fb::GameController>("Game")->gameStarted = true;
    cages = ctx.Get<fb::CageController>("Cages");
    cage = ctx.Get<fb::Cage>("Cage");
    a = ctx.Get<fb::Character>("KidA");
    b = ctx.Get<fb::Character>("KidB");
    c = ctx.Get<fb::Character>("KidC");
  }
  // As the maniac's attack does it, 2.2 s after the catch.
  void Cage(fb::Character* kid) {
    kid->SetIsDead(true);
    cages->PlaceToCage(kid);
  }
  bool NoticeShown() { return ctx.Find("Wait")->activeSelf(); }

  fbtest::SceneTestContext ctx;
  fb::CageController* cages = nullptr;
  fb::Cage* cage = nullptr;
  fb::Character *a = nullptr, *b = nullptr, *c = nullptr;
};

// A kid caught with every cage full waits where it fell, still out of play, and goes into the
// cage the moment the kid before it is released, for the cage's whole 7 s.
TEST(FullCages, a_kid_waits_where_it_fell_and_takes_the_cage_as_it_frees) {
  OneCage f;
  f.Cage(f.b);
  f.ctx.Simulate(1.0f);
  const glm::vec3 fell(5, 0, 5);
  f.c->transform().SetPosition(fell);
  f.Cage(f.c);
  EXPECT_EQ(f.ctx.log->CountPrefix("No free cage for KidC"), 1u);
  EXPECT_EQ(f.ctx.log->CountPrefix("Placed to cage "), 1u);
  EXPECT_FALSE(f.NoticeShown()) << "the notice is the player's";

  f.ctx.Simulate(5.9f);  // 6.9 s after KidB was caged
  ExpectNear(f.c->transform().position(), fell);
  EXPECT_TRUE(f.c->IsDead());
  f.ctx.Simulate(0.2f);  // 7.1 s: KidB out, KidC in
  EXPECT_FALSE(f.b->IsDead());
  ExpectNear(f.b->transform().position(), PositionOf(f.ctx, "Out"));
  EXPECT_TRUE(f.c->IsDead());
  ExpectNear(f.c->transform().position(), PositionOf(f.ctx, "In"));
  EXPECT_TRUE(f.cage->isFull);
  EXPECT_TRUE(f.ctx.log->Contains("Placed to cage KidC"));
  EXPECT_TRUE(f.cages->waiting().empty());

  f.ctx.Simulate(6.8f);  // 13.9 s: KidC has had 6.8 s of its 7
  EXPECT_TRUE(f.c->IsDead());
  f.ctx.Simulate(0.3f);
  EXPECT_FALSE(f.c->IsDead());
  ExpectNear(f.c->transform().position(), PositionOf(f.ctx, "Out"));
  EXPECT_FALSE(f.cage->isFull);
}

// Kids waiting together go in the order they were caught; the player's kid is told why it
// waits until its turn comes, and then sees the cage ring as any caged kid does.
TEST(FullCages, waiting_kids_go_in_the_order_caught_and_the_player_is_told) {
  OneCage f;
  f.Cage(f.b);
  f.Cage(f.c);
  f.Cage(f.a);
  f.Cage(f.a);  // caught once, in line once
  ASSERT_EQ(f.cages->waiting().size(), 2u);
  EXPECT_TRUE(f.NoticeShown());
  EXPECT_FALSE(f.ctx.Find("Ring")->activeSelf());

  f.ctx.Simulate(7.1f);
  EXPECT_TRUE(f.ctx.log->Contains("Placed to cage KidC"));
  EXPECT_FALSE(f.ctx.log->Contains("Placed to cage KidA"));
  EXPECT_TRUE(f.NoticeShown());
  f.ctx.Simulate(7.0f);
  EXPECT_TRUE(f.ctx.log->Contains("Placed to cage KidA"));
  EXPECT_FALSE(f.NoticeShown());
  EXPECT_TRUE(f.ctx.Find("Ring")->activeSelf());
  f.ctx.Simulate(7.0f);
  EXPECT_FALSE(f.a->IsDead());
}

// A kid in line that is gone by its turn, or back in play, gives the cage to the next.
TEST(FullCages, a_kid_gone_from_the_line_gives_its_turn_to_the_next) {
  OneCage f;
  f.Cage(f.b);
  f.Cage(f.c);
  f.Cage(f.a);
  fb::Destroy(f.c->gameObject());
  f.ctx.Simulate(7.1f);
  EXPECT_TRUE(f.ctx.log->Contains("Placed to cage KidA"));
  EXPECT_EQ(f.ctx.log->CountPrefix("Placed to cage "), 2u);
  EXPECT_TRUE(f.cages->waiting().empty());
}

// A second catch while the first attack still runs: each attack cages its own kid 2.2 s after
// its own catch, in the next free cage, and scores on its own.
TEST(CatchScenario, overlapping_attacks_each_cage_their_own_kid) {
  CatchFixture f;
  f.Place(f.kidA, {0.2f, 0, 0});
  f.StepUntilCaught(f.kidA);
  const float catchA = fb::Time::time;
  f.ctx.Simulate(1.0f);
  f.Place(f.kidB, {-0.2f, 0, 0});
  f.StepUntilCaught(f.kidB);
  ASSERT_TRUE(f.kidB->IsDead());
  const float catchB = fb::Time::time;
  ASSERT_GT(catchB - catchA, 1.0f);

  // Runs to 2.3 s after the first catch. The second came more than 1 s later, so KidB is less than
  // 1.3 s into its own attack and must still lie where it was caught.
  f.ctx.Simulate(catchA + 2.3f - fb::Time::time);
  EXPECT_FLOAT_EQ(f.maniacCh->score(), 150.0f);
  ExpectNear(f.kidA->transform().position(), PositionOf(f, "In1"));
  ExpectNear(f.kidB->transform().position(), glm::vec3(-0.2f, 0, 0));
  f.ctx.Simulate(catchB + 2.3f - fb::Time::time);
  EXPECT_FLOAT_EQ(f.maniacCh->score(), 300.0f);
  ExpectNear(f.kidB->transform().position(), PositionOf(f, "In2"));
  EXPECT_EQ(f.ctx.log->CountPrefix("Placed to cage "), 2u);
}

// The attack belongs to the maniac and the release to the cage controller: switching off or
// destroying the owner midway drops what was still to come.
struct OwnerRow {
  const char* name;
  const char* owner;  // object switched off or whose component is destroyed
  bool destroy;       // destroy the component instead of switching the object off
  // Times below 2.2 fall within the attack; 4.0 falls between caging and release.
  float at;           // seconds after the catch
};

class SequenceOwnerStops : public ::testing::TestWithParam<OwnerRow> {};

TEST_P(SequenceOwnerStops, nothing_later_happens) {
  const OwnerRow& row = GetParam();
  CatchFixture f;
  const glm::vec3 caughtAt(0.2f, 0, 0);
  f.Place(f.kidA, caughtAt);
  f.StepUntilCaught(f.kidA);
  ASSERT_TRUE(f.kidA->IsDead());
  f.ctx.Simulate(row.at);
  fb::GameObject* owner = f.ctx.Find(row.owner);
  if (row.destroy) {
    if (auto* m = owner->GetComponent<fb::Maniac>()) fb::Destroy(m);
    if (auto* c = owner->GetComponent<fb::CageController>()) fb::Destroy(c);
  } else {
    owner->SetActive(false);
  }
  // Even the earliest stop, at 0.5 s, is carried to 9.5 s, beyond the 9.2 s at which the release
  // would have come.
  f.ctx.Simulate(9.0f);
  EXPECT_TRUE(f.kidA->IsDead()) << "never released";
  // Stopping before 2.2 s means no score and no cage; after it both have happened already, and
  // only the release is lost.
  if (row.at < 2.2f) {
    EXPECT_FLOAT_EQ(f.maniacCh->score(), 0.0f);
    ExpectNear(f.kidA->transform().position(), caughtAt);
    EXPECT_EQ(f.ctx.log->CountPrefix("Placed to cage "), 0u);
  } else {
    EXPECT_FLOAT_EQ(f.maniacCh->score(), 150.0f);
    ExpectNear(f.kidA->transform().position(), PositionOf(f, "In1"));
    EXPECT_TRUE(f.ctx.Get<fb::Cage>("Cage1")->isFull) << "the cage stays full";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Owners, SequenceOwnerStops,
    ::testing::Values(OwnerRow{"ManiacSwitchedOff", "Maniac", false, 1.0f},
                      OwnerRow{"ManiacComponentDestroyed", "Maniac", true, 0.5f},
                      OwnerRow{"CagesSwitchedOff", "Cages", false, 4.0f},
                      OwnerRow{"CageControllerDestroyed", "Cages", true, 4.0f}),
    fbtest::ParamName());

}  // namespace

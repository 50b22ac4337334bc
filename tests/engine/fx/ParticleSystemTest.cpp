/*
 * Checks the life of particles from emission to expiry: placement, the cap, ageing, fading and a
 * lifetime changed while particles live. Each test builds its own scene context, emits by hand and
 * moves time on with Step, whose frame length is the context's constructor argument. Particles are
 * read back oldest first, and position.x often serves as a tag that tells which ones survived.
 */
#include <gtest/gtest.h>

#include "engine/fx/ParticleSystem.h"
#include "tests/support/SceneTestContext.h"

using fb::ParticleSystem;

namespace {
// Puts the system on a fresh object in an otherwise empty scene. No frame has run yet when it
// returns, so tests that depend on ageing step once before they emit.
ParticleSystem* Spawn(fbtest::SceneTestContext& ctx) {
  return ctx.Empty().CreateGameObject("Traces")->AddComponent<ParticleSystem>();
}
}  // namespace

TEST(ParticleSystem, emit_makes_one_particle_where_and_as_asked) {
  fbtest::SceneTestContext ctx;
  ParticleSystem* ps = Spawn(ctx);
  ps->Emit({1, 0, 2}, 90.0f);
  ASSERT_EQ(ps->particles().size(), 1u);
  EXPECT_EQ(ps->particles()[0].position, glm::vec3(1, 0, 2));
  EXPECT_FLOAT_EQ(ps->particles()[0].rotation, 90.0f);
  EXPECT_FLOAT_EQ(ps->AgeOf(ps->particles()[0]), 0.0f);
  EXPECT_EQ(ps->emittedCount(), 1u);
}

TEST(ParticleSystem, at_the_cap_the_oldest_goes_first) {
  fbtest::SceneTestContext ctx;
  ParticleSystem* ps = Spawn(ctx);
  ps->maxParticles = 3;
  // Tags the particles 0 to 4 by x. With room for three, 0 and 1 are pushed out and 2, 3 and 4
  // remain.
  for (int i = 0; i < 5; ++i) ps->Emit({static_cast<float>(i), 0, 0}, 0);
  ASSERT_EQ(ps->particles().size(), 3u);
  EXPECT_FLOAT_EQ(ps->particles().front().position.x, 2.0f);
  EXPECT_FLOAT_EQ(ps->particles().back().position.x, 4.0f);
  // Counts emissions rather than survivors, so the two that were pushed out are still included.
  EXPECT_EQ(ps->emittedCount(), 5u);

  ps->maxParticles = 1;  // lowered below the live count: trimmed on the next emit
  // Three are alive under a cap of 1, so all three must go to make room for the new one.
  ps->Emit({9, 0, 0}, 0);
  ASSERT_EQ(ps->particles().size(), 1u);
  EXPECT_FLOAT_EQ(ps->particles()[0].position.x, 9.0f);

  ps->maxParticles = 0;
  ps->Emit({1, 0, 0}, 0);
  EXPECT_EQ(ps->particles().size(), 1u) << "a cap of 0 emits nothing and keeps what lives";
}

TEST(ParticleSystem, particles_expire_at_their_lifetime_and_fade_on_the_way) {
  fbtest::SceneTestContext ctx(0.25f);
  ParticleSystem* ps = Spawn(ctx);
  ps->lifetime = 1.0f;
  ps->color = {1, 1, 1, 0.8f};
  ctx.Step(1);  // started
  ps->Emit({0, 0, 0}, 0);
  // Two frames of 0.25 s make the first particle 0.5 s old before the second is emitted.
  ctx.Step(2);
  ps->Emit({1, 0, 0}, 0);
  ASSERT_EQ(ps->particles().size(), 2u);
  EXPECT_NEAR(ps->AgeOf(ps->particles()[0]), 0.5f, 1e-6f);
  // Alpha falls linearly with age: 0.8 * (1 - 0.5 / 1.0) = 0.4. The second particle has age 0 and
  // keeps the full 0.8.
  EXPECT_NEAR(ps->ColorOf(ps->particles()[0]).w, 0.4f, 1e-6f);
  EXPECT_FLOAT_EQ(ps->ColorOf(ps->particles()[1]).w, 0.8f);

  // 0.25 is exact in binary, so the age sums to exactly 1.0 and the test can show that a particle
  // is dropped at its lifetime, not just past it.
  ctx.Step(2);  // first particle reaches exactly its lifetime
  ASSERT_EQ(ps->particles().size(), 1u);
  EXPECT_FLOAT_EQ(ps->particles()[0].position.x, 1.0f);
  ctx.Step(2);
  EXPECT_TRUE(ps->particles().empty());

  // Without fading, alpha stays at 0.8 although the particle is 0.25 s old when it is read.
  ps->fade = false;
  ps->Emit({0, 0, 0}, 0);
  ctx.Step(1);
  EXPECT_FLOAT_EQ(ps->ColorOf(ps->particles()[0]).w, 0.8f);
}

// A shorter lifetime set while particles live takes every one that is now too old at the next
// frame, oldest first, and keeps the young ones with their age.
TEST(ParticleSystem, a_shortened_lifetime_drops_all_that_are_now_too_old) {
  fbtest::SceneTestContext ctx(0.25f);
  ParticleSystem* ps = Spawn(ctx);
  ps->lifetime = 10.0f;
  ctx.Step(1);  // started
  // Each particle is emitted two frames, or 0.5 s, after the one before it, which gives the evenly
  // spaced ages below.
  for (int i = 0; i < 4; ++i) {
    ps->Emit({static_cast<float>(i), 0, 0}, 0);
    ctx.Step(2);
  }
  ASSERT_EQ(ps->particles().size(), 4u);
  ps->lifetime = 1.2f;  // ages now 2.0, 1.5, 1.0, 0.5
  ctx.Step(1);          // 2.25, 1.75, 1.25 go; 0.75 stays
  ASSERT_EQ(ps->particles().size(), 1u);
  // The survivor is the one emitted last.
  EXPECT_FLOAT_EQ(ps->particles()[0].position.x, 3.0f);
  EXPECT_NEAR(ps->AgeOf(ps->particles()[0]), 0.75f, 1e-6f);
}

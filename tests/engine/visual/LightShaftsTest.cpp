// The light-shaft gradient as the shader draws it: where it starts and ends, its direction, its
// shafts and its strength.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/visual/LightShafts.h"

#include "tests/support/ParamName.h"

using fb::LightShafts;

namespace {

struct ShaftCase {
  const char* name;
  LightShafts::Mode mode;
  glm::vec2 point;  // viewport
  float alpha;      // expected strength there
};

void Plain(LightShafts& s, LightShafts::Mode mode) {
  s.mode = mode;
  s.rays = 0;
  s.origin = {0.5f, 0.5f};
  s.angle = 0;  // towards screen right
  s.length = 0.5f;
  s.startColor = {1, 0, 0, 0.8f};
  s.endColor = {0, 0, 1, 0.0f};
  s.intensity = 1;
}

class LightShaftsGradientTest : public ::testing::TestWithParam<ShaftCase> {};

}  // namespace

// A square screen (aspect 1), origin in the middle, 0.5 screen heights from start to end.
TEST_P(LightShaftsGradientTest, strength_follows_the_distance_from_the_origin) {
  const ShaftCase& c = GetParam();
  LightShafts s;
  Plain(s, c.mode);
  EXPECT_NEAR(s.ColourAt(c.point, 1.0f).w, c.alpha, 1e-5f) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Edges, LightShaftsGradientTest,
    ::testing::Values(
        ShaftCase{"radial_origin", LightShafts::Mode::Radial, {0.5f, 0.5f}, 0.8f},
        ShaftCase{"radial_halfway", LightShafts::Mode::Radial, {0.5f, 0.75f}, 0.4f},
        ShaftCase{"radial_at_length", LightShafts::Mode::Radial, {0.0f, 0.5f}, 0.0f},
        ShaftCase{"radial_beyond", LightShafts::Mode::Radial, {1.0f, 1.0f}, 0.0f},
        ShaftCase{"linear_ahead_halfway", LightShafts::Mode::Linear, {0.75f, 0.9f}, 0.4f},
        ShaftCase{"linear_behind_is_the_start", LightShafts::Mode::Linear, {0.1f, 0.5f}, 0.8f},
        ShaftCase{"linear_sideways_does_not_count", LightShafts::Mode::Linear, {0.5f, 0.0f}, 0.8f}),
    fbtest::ParamName());

TEST(LightShaftsTest, colours_blend_from_start_to_end) {
  LightShafts s;
  Plain(s, LightShafts::Mode::Radial);
  const glm::vec4 mid = s.ColourAt({0.5f, 0.75f}, 1.0f);
  EXPECT_NEAR(mid.x, 0.5f, 1e-5f);
  EXPECT_NEAR(mid.z, 0.5f, 1e-5f);
  EXPECT_EQ(s.ColourAt({0.5f, 0.5f}, 1.0f), glm::vec4(1, 0, 0, 0.8f));
}

TEST(LightShaftsTest, a_wide_screen_keeps_the_circle_round) {
  LightShafts s;
  Plain(s, LightShafts::Mode::Radial);
  // On a 2:1 screen a quarter of the width is half a screen height: the end of the gradient.
  EXPECT_NEAR(s.ColourAt({0.75f, 0.5f}, 2.0f).w, 0.0f, 1e-5f);
  EXPECT_NEAR(s.ColourAt({0.5f, 1.0f}, 2.0f).w, 0.0f, 1e-5f);
  EXPECT_NEAR(s.ColourAt({0.625f, 0.5f}, 2.0f).w, 0.4f, 1e-5f);
}

TEST(LightShaftsTest, shafts_alternate_bright_and_dim_around_the_origin) {
  LightShafts s;
  Plain(s, LightShafts::Mode::Radial);
  s.rays = 4;
  s.raySoftness = 0.25f;
  s.length = 10;  // nearly flat, so only the shafts change the strength
  float brightest = 0, dimmest = 1;
  for (int i = 0; i < 360; ++i) {
    const float a = glm::radians(static_cast<float>(i));
    const float alpha =
        s.ColourAt(glm::vec2(0.5f) + 0.2f * glm::vec2(std::cos(a), std::sin(a)), 1.0f).w;
    brightest = std::max(brightest, alpha);
    dimmest = std::min(dimmest, alpha);
  }
  EXPECT_NEAR(brightest, 0.8f * (1 - 0.2f / 10), 0.005f);
  EXPECT_NEAR(dimmest, 0.8f * (1 - 0.2f / 10) * 0.25f, 0.005f)
      << "between the shafts the softness is what is left";
  s.raySoftness = 1;
  EXPECT_NEAR(s.ColourAt({0.7f, 0.55f}, 1.0f).w, s.ColourAt({0.5f, 0.7f}, 1.0f).w, 0.01f)
      << "softness 1: no shafts";
}

TEST(LightShaftsTest, intensity_scales_and_the_strength_stays_within_one) {
  LightShafts s;
  Plain(s, LightShafts::Mode::Radial);
  s.intensity = 0.5f;
  EXPECT_NEAR(s.ColourAt({0.5f, 0.5f}, 1.0f).w, 0.4f, 1e-5f);
  s.intensity = 4;
  EXPECT_EQ(s.ColourAt({0.5f, 0.5f}, 1.0f).w, 1.0f);
  s.intensity = -1;
  EXPECT_EQ(s.ColourAt({0.5f, 0.5f}, 1.0f).w, 0.0f);
}

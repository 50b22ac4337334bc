#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "engine/render/Palette.h"

#include "tests/support/ParamName.h"

using fb::render::ColourBlindSafe;

namespace {

using Mat = float[3][3];
// Simulations of full dichromacy in linear RGB (Machado, Oliveira and Fernandes 2009, severity 1).
const Mat kProtanopia = {{0.152286f, 1.052583f, -0.204868f},
                         {0.114503f, 0.786281f, 0.099216f},
                         {-0.003882f, -0.048116f, 1.051998f}};
const Mat kDeuteranopia = {{0.367322f, 0.860646f, -0.227968f},
                           {0.280085f, 0.672501f, 0.047413f},
                           {-0.011820f, 0.042940f, 0.968881f}};
const Mat kTritanopia = {{1.255528f, -0.076749f, -0.178779f},
                         {-0.078411f, 0.930809f, 0.147602f},
                         {0.004733f, 0.691367f, 0.303900f}};

float ToLinear(float x) {
  return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
}

// CIE L*a*b* of an sRGB colour as seen through `m`.
glm::vec3 SeenLab(glm::vec4 c, const Mat& m) {
  glm::vec3 l(ToLinear(c.x), ToLinear(c.y), ToLinear(c.z)), s;
  for (int i = 0; i < 3; ++i)
    s[i] = std::clamp(m[i][0] * l.x + m[i][1] * l.y + m[i][2] * l.z, 0.0f, 1.0f);
  float x = (0.4124f * s.x + 0.3576f * s.y + 0.1805f * s.z) / 0.95047f;
  float y = 0.2126f * s.x + 0.7152f * s.y + 0.0722f * s.z;
  float z = (0.0193f * s.x + 0.1192f * s.y + 0.9505f * s.z) / 1.08883f;
  auto f = [](float t) { return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16.0f / 116.0f; };
  return {116.0f * f(y) - 16.0f, 500.0f * (f(x) - f(y)), 200.0f * (f(y) - f(z))};
}

float DeltaE(glm::vec4 a, glm::vec4 b, const Mat& m) {
  return glm::length(SeenLab(a, m) - SeenLab(b, m));
}

// The map's colours that carry meaning.
const glm::vec4 kManiac{0.7f, 0.12f, 0.12f, 1}, kTouchRing{1.0f, 0.25f, 0.2f, 0.95f};
const glm::vec4 kGoalRing{0.3f, 1.0f, 0.5f, 0.95f}, kGeneratorRing{1.0f, 0.85f, 0.2f, 0.95f};
const glm::vec4 kKids[] = {{0.25f, 0.55f, 0.95f, 1},
                           {0.95f, 0.55f, 0.2f, 1},
                           {0.6f, 0.35f, 0.85f, 1},
                           {0.3f, 0.8f, 0.55f, 1},
                           {0.95f, 0.85f, 0.3f, 1}};

struct Vision {
  const char* name;
  const Mat* m;
};
class PaletteVisionTest : public ::testing::TestWithParam<Vision> {};

// A difference of 20 in L*a*b* is plainly visible at a glance.
constexpr float kApart = 20.0f;

}  // namespace

TEST_P(PaletteVisionTest, maniac_kids_and_rings_stay_apart) {
  const Mat& m = *GetParam().m;
  for (glm::vec4 kid : kKids)
    EXPECT_GE(DeltaE(ColourBlindSafe(kManiac), ColourBlindSafe(kid), m), kApart)
        << "kid (" << kid.x << ", " << kid.y << ", " << kid.z << ")";
  EXPECT_GE(DeltaE(ColourBlindSafe(kTouchRing), ColourBlindSafe(kGoalRing), m), kApart);
  EXPECT_GE(DeltaE(ColourBlindSafe(kTouchRing), ColourBlindSafe(kGeneratorRing), m), kApart);
  EXPECT_GE(DeltaE(ColourBlindSafe(kGoalRing), ColourBlindSafe(kGeneratorRing), m), kApart);
}

INSTANTIATE_TEST_SUITE_P(Dichromacy, PaletteVisionTest,
                         ::testing::Values(Vision{"protanopia", &kProtanopia},
                                           Vision{"deuteranopia", &kDeuteranopia},
                                           Vision{"tritanopia", &kTritanopia}),
                         fbtest::ParamName());

TEST(PaletteTest, red_against_green_is_much_clearer_for_red_green_blindness) {
  for (const Mat* m : {&kProtanopia, &kDeuteranopia}) {
    EXPECT_GT(DeltaE(ColourBlindSafe(kTouchRing), ColourBlindSafe(kGoalRing), *m),
              1.5f * DeltaE(kTouchRing, kGoalRing, *m));
    EXPECT_GT(DeltaE(ColourBlindSafe(kGoalRing), ColourBlindSafe(kGeneratorRing), *m),
              1.5f * DeltaE(kGoalRing, kGeneratorRing, *m));
  }
}

// Scenery and greys keep their colour; only strong colours move.
class PaletteSceneryTest : public ::testing::TestWithParam<glm::vec4> {};
TEST_P(PaletteSceneryTest, is_left_alone) {
  glm::vec4 c = GetParam();
  glm::vec4 out = ColourBlindSafe(c);
  EXPECT_EQ(out, c) << "(" << c.x << ", " << c.y << ", " << c.z << ") became (" << out.x << ", "
                    << out.y << ", " << out.z << ")";
}
INSTANTIATE_TEST_SUITE_P(MapColours, PaletteSceneryTest,
                         ::testing::Values(glm::vec4(0.36f, 0.52f, 0.3f, 1),   // ground
                                           glm::vec4(0.22f, 0.45f, 0.24f, 1),  // tree crown
                                           glm::vec4(0.55f, 0.34f, 0.28f, 1),  // brick wall
                                           glm::vec4(0.9f, 0.9f, 0.95f, 1),    // white hat
                                           glm::vec4(0, 0, 0, 0.7f),           // dark backing
                                           glm::vec4(1.0f, 0.85f, 0.2f,
                                                     0.5f)));  // yellow keeps its hue

TEST(PaletteTest, alpha_and_relative_brightness_are_kept) {
  glm::vec4 dark = ColourBlindSafe({0.7f, 0.12f, 0.12f, 0.4f});
  glm::vec4 bright = ColourBlindSafe({1.0f, 0.25f, 0.2f, 0.95f});
  EXPECT_FLOAT_EQ(dark.w, 0.4f);
  EXPECT_FLOAT_EQ(bright.w, 0.95f);
  EXPECT_LT(std::max({dark.x, dark.y, dark.z}), std::max({bright.x, bright.y, bright.z}));
}

TEST(PaletteTest, drawn_colours_follow_the_switch) {
  const glm::vec4 red{1.0f, 0.25f, 0.2f, 1};
  fb::render::SetColourBlindPalette(false);
  EXPECT_EQ(fb::render::DrawnColour(red), red);
  fb::render::SetColourBlindPalette(true);
  EXPECT_EQ(fb::render::DrawnColour(red), ColourBlindSafe(red));
  fb::render::SetColourBlindPalette(false);
}

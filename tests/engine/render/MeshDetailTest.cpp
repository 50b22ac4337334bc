// The choice of a round shape's level of detail from its size on screen: the coarsest level whose
// facets stay within half a pixel, the finest wherever the size is unknown or unbounded, and
// the size itself measured where the shape comes nearest the eye.
#include "engine/render/MeshDetail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>

#include "tests/support/ParamName.h"

namespace {

using fb::MeshRenderer;
using fb::render::CurveRadius;
using fb::render::DetailLevelFor;
using fb::render::DetailSegments;
using fb::render::DetailView;
using fb::render::kDetailLevels;
using fb::render::kMaxChordPixels;
using fb::render::PixelsOnScreen;

constexpr MeshRenderer::Shape kRound[] = {MeshRenderer::Shape::Sphere, MeshRenderer::Shape::Capsule,
                                          MeshRenderer::Shape::Cylinder, MeshRenderer::Shape::Cone};

// How far a ring of `segments` steps drawn `radius` pixels wide strays from the circle.
float Chord(float radius, int segments) {
  return radius * (1.0f - std::cos(3.14159265f / static_cast<float>(segments)));
}

// Over radii from nothing to far past the finest level's limit: the level chosen keeps within
// half a pixel (or is the finest), and the next coarser level would not; coarser levels have
// fewer steps, and levels only get finer as the shape grows.
TEST(MeshDetail, picks_the_coarsest_level_that_keeps_the_outline_within_half_a_pixel) {
  for (MeshRenderer::Shape shape : kRound) {
    for (int l = 1; l < kDetailLevels; ++l)
      EXPECT_LT(DetailSegments(shape, l), DetailSegments(shape, l - 1));
    int last = kDetailLevels - 1;
    for (float r = 0.0f; r < 200.0f; r += 0.05f) {
      const int level = DetailLevelFor(shape, r);
      ASSERT_GE(level, 0);
      ASSERT_LT(level, kDetailLevels);
      EXPECT_LE(level, last) << "radius " << r << ": a larger shape got a coarser level";
      last = level;
      if (level > 0) {
        EXPECT_LE(Chord(r, DetailSegments(shape, level)), kMaxChordPixels * 1.001f)
            << "radius " << r << " level " << level;
      }
      if (level + 1 < kDetailLevels) {
        EXPECT_GT(Chord(r, DetailSegments(shape, level + 1)), kMaxChordPixels * 0.999f)
            << "radius " << r << ": level " << level + 1 << " would do";
      }
    }
    EXPECT_EQ(last, 0) << "a shape far larger than any limit must be drawn finest";
  }
}

// Sizes that are no size: nothing to see is drawn coarsest, what cannot be measured finest.
struct OddRadius {
  const char* name;
  float radius;
  int level;
};
class MeshDetailOddRadius : public ::testing::TestWithParam<OddRadius> {};

TEST_P(MeshDetailOddRadius, gets_a_level_that_cannot_show_facets) {
  for (MeshRenderer::Shape shape : kRound)
    EXPECT_EQ(DetailLevelFor(shape, GetParam().radius), GetParam().level);
  // The box and the plane have one mesh whatever their size.
  EXPECT_EQ(DetailLevelFor(MeshRenderer::Shape::Box, GetParam().radius), 0);
  EXPECT_EQ(DetailLevelFor(MeshRenderer::Shape::Plane, GetParam().radius), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Radii, MeshDetailOddRadius,
    ::testing::Values(OddRadius{"zero", 0.0f, kDetailLevels - 1},
                      OddRadius{"negative", -5.0f, kDetailLevels - 1}, OddRadius{"huge", 1e30f, 0},
                      OddRadius{"infinite", std::numeric_limits<float>::infinity(), 0},
                      OddRadius{"not_a_number", std::numeric_limits<float>::quiet_NaN(), 0}),
    fbtest::ParamName());

// An instance seen by a camera at the origin looking along +z (a 720-pixel picture, 50 degrees
// high): its size on screen and the level it gets. Each row a boundary or a degenerate case.
struct Seen {
  const char* name;
  MeshRenderer::Shape shape;
  glm::vec3 scale;
  glm::vec3 position;
  int level;
};
class MeshDetailSeen : public ::testing::TestWithParam<Seen> {};

TEST_P(MeshDetailSeen, takes_the_level_its_size_on_screen_allows) {
  const Seen& c = GetParam();
  const DetailView view{glm::vec3(0.0f), glm::vec3(0, 0, 1),
                        360.0f / std::tan(glm::radians(25.0f))};
  const glm::mat4 model = glm::scale(glm::translate(glm::mat4(1.0f), c.position), c.scale);
  // The renderer's bound: never smaller than the shape.
  const float bound = 0.5f * (std::fabs(c.scale.x) + std::fabs(c.scale.y) + std::fabs(c.scale.z));
  const float pixels = PixelsOnScreen(view, c.position, bound, CurveRadius(c.shape, model));
  EXPECT_EQ(DetailLevelFor(c.shape, pixels), c.level) << pixels << " pixels";
}

INSTANTIATE_TEST_SUITE_P(
    Instances, MeshDetailSeen,
    ::testing::Values(
        // A head (0.4 across) close by and across the map.
        Seen{"head_near", MeshRenderer::Shape::Sphere, glm::vec3(0.4f), {0, 0, 4}, 0},
        Seen{"head_far", MeshRenderer::Shape::Sphere, glm::vec3(0.4f), {0, 0, 40}, 2},
        // A post 0.12 across and 2 high: its height adds nothing to the curve of its side.
        Seen{"thin_tall_post", MeshRenderer::Shape::Cylinder, {0.12f, 2.0f, 0.12f}, {0, 0, 12}, 2},
        // A flat disc 2 across: its width is what curves.
        Seen{"wide_flat_disc", MeshRenderer::Shape::Cylinder, {2.0f, 0.1f, 2.0f}, {0, 0, 12}, 0},
        // The same head off to the side is drawn stretched: finer than it would be ahead.
        Seen{"head_ahead", MeshRenderer::Shape::Sphere, glm::vec3(0.4f), {0, 0, 12}, 1},
        Seen{"head_far_off_the_axis", MeshRenderer::Shape::Sphere, glm::vec3(0.4f), {12, 0, 12}, 0},
        // Mirrored: the same size as unmirrored.
        Seen{"mirrored", MeshRenderer::Shape::Sphere, glm::vec3(-0.4f), {0, 0, 40}, 2},
        // Squashed to nothing: nothing to facet.
        Seen{"zero_scale", MeshRenderer::Shape::Capsule, glm::vec3(0.0f), {0, 0, 5}, 2},
        // Reaching the eye's plane or behind the eye: no size to go by, the finest.
        Seen{"around_the_eye", MeshRenderer::Shape::Sphere, glm::vec3(0.4f), {0, 0, 0.1f}, 0},
        Seen{"behind_the_eye", MeshRenderer::Shape::Cone, glm::vec3(0.4f), {0, 0, -10}, 0},
        // A tree's crown filling the picture.
        Seen{"huge", MeshRenderer::Shape::Cone, glm::vec3(500.0f), {0, 0, 800}, 0}),
    fbtest::ParamName());

// The size on screen: in proportion to the curve's radius, measured at the nearest depth the
// bound reaches, and longer off the axis by distance over depth.
TEST(MeshDetail, measures_the_size_at_the_nearest_depth_and_stretched_off_the_axis) {
  const DetailView view{glm::vec3(1, 2, 3), glm::vec3(0, 0, 1), 100.0f};
  EXPECT_FLOAT_EQ(PixelsOnScreen(view, {1, 2, 13}, 0.0f, 0.5f), 5.0f);
  EXPECT_FLOAT_EQ(PixelsOnScreen(view, {1, 2, 13}, 5.0f, 0.5f), 10.0f);
  EXPECT_FLOAT_EQ(PixelsOnScreen(view, {11, 2, 13}, 0.0f, 0.5f), 5.0f * std::sqrt(2.0f));
  EXPECT_EQ(PixelsOnScreen(view, {1, 2, 13}, 0.0f, -1.0f), 0.0f);
  EXPECT_TRUE(std::isinf(PixelsOnScreen(view, {1, 2, 13}, 10.0f, 0.5f)));
}

}  // namespace

/*
 * Checks the rotation and vector helpers and pins down their conventions: angles in degrees, +z as
 * forward, +y as up, and headings that grow from +z toward +x. Most tests are tables whose rows
 * pair an input with a result that can be worked out by hand. Results are compared through Near
 * and SameRotation, which allow for rounding and for the two signs of a quaternion. Edge rows
 * cover zero vectors, opposite directions, angles at the poles and the exact threshold for
 * normalising.
 */
#include "engine/math/Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace fb::math;

::testing::AssertionResult Near(const glm::vec3& got, const glm::vec3& want, float tol = 1e-5f) {
  // Measures the length of the difference, not each component. A NaN makes the comparison false
  // and so counts as a failure.
  if (glm::length(got - want) <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got (" << got.x << ", " << got.y << ", " << got.z << "), want (" << want.x << ", "
         << want.y << ", " << want.z << ")";
}

// Same rotation (q and -q are one rotation).
::testing::AssertionResult SameRotation(const glm::quat& a, const glm::quat& b, float tol = 1e-4f) {
  // For unit quaternions this is the cosine of half the angle between the rotations, and abs makes
  // q and -q equal. The default tolerance of 1e-4 therefore lets through about 1.6 degrees, so
  // pass a smaller one where that is too loose.
  float d = std::abs(glm::dot(a, b));
  if (d >= 1.0f - tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "|dot| = " << d;
}

// Euler angles (x, y, z) turn z about world z, then x about world x, then y about world y; a
// positive turn about y takes +z toward +x. Rows pair a vector with where it must land; the
// two-axis rows tell the order of the turns apart.
struct EulerCase {
  // The angles in degrees, the vector to turn and where it must land.
  glm::vec3 euler, in, out;
};
// Names the angles of the failing row in gtest's output.
std::ostream& operator<<(std::ostream& os, const EulerCase& c) {
  return os << "euler(" << c.euler.x << ", " << c.euler.y << ", " << c.euler.z << ")";
}
class EulerConvention : public ::testing::TestWithParam<EulerCase> {};

TEST_P(EulerConvention, turns_about_world_axes_z_then_x_then_y) {
  const EulerCase& c = GetParam();
  EXPECT_TRUE(Near(Euler(c.euler) * c.in, c.out));
}

// In the row marked x before y, the turn about x takes +y to +z and the turn about y then takes +z
// to +x. In the opposite order, y would leave +y alone and x would take it to +z, so the row tells
// the two apart.
INSTANTIATE_TEST_SUITE_P(
    Math, EulerConvention,
    ::testing::Values(EulerCase{{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},  // +z toward +x
                      EulerCase{{0, 90, 0}, {1, 0, 0}, {0, 0, -1}},
                      EulerCase{{0, -90, 0}, {0, 0, 1}, {-1, 0, 0}},
                      EulerCase{{0, 180, 0}, {0, 0, 1}, {0, 0, -1}},
                      EulerCase{{90, 0, 0}, {0, 0, 1}, {0, -1, 0}},  // pitch down
                      EulerCase{{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},
                      EulerCase{{90, 90, 0}, {0, 1, 0}, {1, 0, 0}},    // x before y
                      EulerCase{{0, 90, 90}, {0, 1, 0}, {0, 0, 1}},    // z before y
                      EulerCase{{90, 0, 90}, {1, 0, 0}, {0, 0, 1}}));  // z before x

// ToEuler gives angles in [0, 360) that rebuild the same rotation, near the poles too.
class EulerRoundTrip : public ::testing::TestWithParam<glm::vec3> {};

TEST_P(EulerRoundTrip, rebuilds_the_same_rotation) {
  glm::vec3 a = GetParam();
  glm::quat q = Euler(a);
  glm::vec3 e = ToEuler(q);
  // The range is half open: 0 is allowed and 360 must come back as 0.
  for (int i = 0; i < 3; ++i) {
    EXPECT_GE(e[i], 0.0f);
    EXPECT_LT(e[i], 360.0f);
  }
  // Compares rotations rather than angles, because at x = 90 or -90 the other two turns share an
  // axis and many angle triples give one rotation. The tolerance is tighter than the default and
  // allows about 0.16 degrees.
  EXPECT_TRUE(SameRotation(Euler(e), q, 1e-6f))
      << "angles back: " << e.x << ", " << e.y << ", " << e.z;
  // Away from the poles the angles themselves come back (modulo 360).
  if (std::abs(std::sin(glm::radians(a.x))) < 0.99f) {
    // The 80 degree row is still compared here, as its sine is about 0.985. The rows from 89.5 up
    // are not.
    for (int i = 0; i < 3; ++i) {
      // Takes the shorter way round the circle. If 0 was given and 359.9995 came back, d is
      // 359.9995 and the smaller of d and 360 - d is 0.0005, which passes.
      float d = std::fmod(std::abs(e[i] - a[i]), 360.0f);
      EXPECT_NEAR(std::min(d, 360.0f - d), 0.0f, 1e-3f) << "axis " << i;
    }
  }
}

// The last rows close in on both poles and land on them, where the angles stop being unique.
INSTANTIATE_TEST_SUITE_P(Math, EulerRoundTrip,
                         ::testing::Values(glm::vec3(0, 0, 0), glm::vec3(10, 20, 30),
                                           glm::vec3(-30, 200, 350), glm::vec3(0, 359.5f, 0),
                                           glm::vec3(45, -45, 170), glm::vec3(80, 30, 60),
                                           glm::vec3(89.5f, 30, 60), glm::vec3(89.95f, 100, 20),
                                           glm::vec3(90, 30, 0), glm::vec3(90, 30, 45),
                                           glm::vec3(-90, 10, 20), glm::vec3(-89.7f, 250, 300)));

// Scaling to length 1 gives zero at a length of 0.00001 or less.
struct NormCase {
  // The length to give the input, and whether the result must be the zero vector.
  float length;
  bool zero;
};
class NormalizedEdge : public ::testing::TestWithParam<NormCase> {};

TEST_P(NormalizedEdge, gives_zero_at_or_below_the_threshold) {
  const NormCase& c = GetParam();
  // Scaling a unit axis gives a vector of the wanted length without rounding, which the rows at
  // the threshold depend on.
  for (glm::vec3 dir : {glm::vec3(1, 0, 0), glm::vec3(0, 0, -1)}) {
    glm::vec3 n = Normalized(dir * c.length);
    if (c.zero) {
      EXPECT_EQ(n, glm::vec3(0.0f)) << "length " << c.length;
    } else {
      EXPECT_TRUE(Near(n, dir));
    }
  }
  // The two-component overload must switch to zero at the same length.
  glm::vec2 n2 = Normalized(glm::vec2(0, c.length));
  EXPECT_EQ(n2 == glm::vec2(0.0f), c.zero);
}

// The threshold itself and the next float above it fix the comparison as "at or below". The 1e15
// row squares to 1e30, which still fits in a float.
INSTANTIATE_TEST_SUITE_P(Math, NormalizedEdge,
                         ::testing::Values(NormCase{0.0f, true}, NormCase{1e-6f, true},
                                           NormCase{kNormalizeEpsilon, true},
                                           NormCase{std::nextafter(kNormalizeEpsilon, 1.0f), false},
                                           NormCase{0.5f, false}, NormCase{1e15f, false}));

TEST(Math, lerp_limits_t_to_zero_and_one) {
  EXPECT_EQ(Lerp(2.0f, 4.0f, -1.0f), 2.0f);
  // 2 + (4 - 2) * 0.25 = 2.5, while t below 0 or above 1 gives an end value instead of running
  // past it.
  EXPECT_EQ(Lerp(2.0f, 4.0f, 0.25f), 2.5f);
  EXPECT_EQ(Lerp(2.0f, 4.0f, 7.0f), 4.0f);
  EXPECT_EQ(Lerp(glm::vec3(0), glm::vec3(2, 4, 6), 1.5f), glm::vec3(2, 4, 6));
  EXPECT_EQ(Lerp(glm::vec3(0), glm::vec3(2, 4, 6), 0.5f), glm::vec3(1, 2, 3));
  glm::quat a = Euler(0, 0, 0), b = Euler(0, 90, 0);
  EXPECT_TRUE(SameRotation(Lerp(a, b, 2.0f), b));
  // Averaging the components of these two quaternions would give a length of about 0.92, so this
  // shows that the result is brought back to unit length.
  EXPECT_NEAR(glm::length(Lerp(a, b, 0.5f)), 1.0f, 1e-6f);
  EXPECT_NEAR(HeadingDegrees(Lerp(a, b, 0.5f)), 45.0f, 1e-3f);
}

// LookRotation: forward onto +z's image, up kept as close to the given up as it can be.
struct LookCase {
  // The direction need not have unit length. The heading is in degrees.
  glm::vec3 forward;
  float heading;
};
class LookRotationCase : public ::testing::TestWithParam<LookCase> {};

TEST_P(LookRotationCase, faces_the_direction_with_up_kept_up) {
  const LookCase& c = GetParam();
  glm::quat q = LookRotation(c.forward);
  EXPECT_NEAR(glm::length(q), 1.0f, 1e-5f);
  EXPECT_TRUE(Near(q * glm::vec3(0, 0, 1), Normalized(c.forward)));
  EXPECT_NEAR(HeadingDegrees(q), c.heading, 1e-3f);
  glm::vec3 up = q * glm::vec3(0, 1, 0);
  // Rules out a result that faces the right way but is rolled upside down.
  EXPECT_GE(up.y, 0.0f);
  // Up must stay square to forward, so for a sloping forward it tilts away from the vertical.
  EXPECT_NEAR(glm::dot(up, Normalized(c.forward)), 0.0f, 1e-5f);
  // With a level forward there is no pitch or roll, so the rotation must equal a plain turn about
  // y.
  if (c.forward.y == 0) {
    EXPECT_TRUE(SameRotation(q, Euler(0, c.heading, 0)));
  }
}

INSTANTIATE_TEST_SUITE_P(Math, LookRotationCase,
                         ::testing::Values(LookCase{{0, 0, 1}, 0}, LookCase{{1, 0, 0}, 90},
                                           LookCase{{0, 0, -3}, 180}, LookCase{{-2, 0, 0}, 270},
                                           LookCase{{1, 0, 1}, 45}, LookCase{{0, 1, 1}, 0},
                                           LookCase{{1, -1, 0}, 90}));

// A zero forward gives no direction and yields the identity; glm::quat takes w first. A vertical
// forward is parallel to up and leaves the roll open, so just the unit length and the facing are
// checked.
TEST(Math, look_rotation_degenerate_forwards_stay_valid) {
  EXPECT_TRUE(SameRotation(LookRotation(glm::vec3(0)), glm::quat(1, 0, 0, 0)));
  for (glm::vec3 f : {glm::vec3(0, 1, 0), glm::vec3(0, -2, 0)}) {
    glm::quat q = LookRotation(f);
    EXPECT_NEAR(glm::length(q), 1.0f, 1e-5f);
    EXPECT_TRUE(Near(q * glm::vec3(0, 0, 1), Normalized(f)));
  }
}

struct FromToCase {
  // Neither vector needs unit length, as the test normalises both before comparing.
  glm::vec3 from, to;
};
class FromTo : public ::testing::TestWithParam<FromToCase> {};

// Checks where from lands and not the roll about it, which many correct rotations could differ in.
TEST_P(FromTo, takes_from_onto_to) {
  const FromToCase& c = GetParam();
  glm::quat q = FromToRotation(c.from, c.to);
  EXPECT_NEAR(glm::length(q), 1.0f, 1e-5f);
  EXPECT_TRUE(Near(q * Normalized(c.from), Normalized(c.to), 1e-4f));
}

// For opposite vectors the cross product is zero and gives no axis, so another one has to be
// chosen. The rows along x, y and z make sure that no single fixed axis can serve them all, and
// the nearly opposite row tests the unstable region beside that case.
INSTANTIATE_TEST_SUITE_P(
    Math, FromTo,
    ::testing::Values(FromToCase{{1, 0, 0}, {0, 0, 1}}, FromToCase{{0, 0, 2}, {0, 3, 0}},
                      FromToCase{{1, 2, 3}, {1, 2, 3}},   // same
                      FromToCase{{1, 0, 0}, {-1, 0, 0}},  // opposite
                      FromToCase{{0, 0, 1}, {0, 0, -5}},  // opposite along z
                      FromToCase{{0, 1, 0}, {0, -1, 0}},  // opposite along up
                      FromToCase{{1, 1, 0}, {-1, -1, 0}},
                      FromToCase{{1, 0, 0}, {-1, 0.01f, 0}}));  // nearly opposite

TEST(Math, from_to_between_opposite_level_directions_turns_about_the_vertical) {
  glm::quat q = FromToRotation({1, 0, 0}, {-1, 0, 0});
  // A half turn about z would also take +x to -x, but it would send up to down. Keeping +y in
  // place proves that the turn is about the vertical.
  EXPECT_TRUE(Near(q * glm::vec3(0, 1, 0), {0, 1, 0}));
}

// A zero vector on either side has no direction to turn from or to, so nothing is rotated.
TEST(Math, from_to_with_a_zero_vector_is_the_identity) {
  EXPECT_TRUE(SameRotation(FromToRotation({0, 0, 0}, {1, 0, 0}), glm::quat(1, 0, 0, 0)));
  EXPECT_TRUE(SameRotation(FromToRotation({1, 0, 0}, {0, 0, 0}), glm::quat(1, 0, 0, 0)));
}

struct HeadingCase {
  // The vector may have any length and height; the expected heading is in degrees.
  glm::vec3 forward;
  float degrees;
};
class Heading : public ::testing::TestWithParam<HeadingCase> {};

TEST_P(Heading, measures_clockwise_from_plus_z_seen_from_above) {
  EXPECT_NEAR(HeadingDegrees(GetParam().forward), GetParam().degrees, 1e-4f);
}

// Headings wrap into positive angles, so {-1, 0, 1} gives 315 and not -45. A zero or vertical
// vector has no level part and gives 0.
INSTANTIATE_TEST_SUITE_P(Math, Heading,
                         ::testing::Values(HeadingCase{{0, 0, 1}, 0}, HeadingCase{{1, 0, 0}, 90},
                                           HeadingCase{{0, 0, -1}, 180},
                                           HeadingCase{{-1, 0, 0}, 270}, HeadingCase{{1, 0, 1}, 45},
                                           HeadingCase{{-1, 0, 1}, 315},
                                           HeadingCase{{0, 5, 2}, 0},  // height does not count
                                           HeadingCase{{0, 0, 0}, 0}, HeadingCase{{0, 1, 0}, 0}));

TEST(Math, heading_of_a_rotation_is_its_turn_about_y) {
  // Uses the quaternion overload, which must agree with the y angle handed to Euler. A turn of -30
  // reads back as 330.
  EXPECT_NEAR(HeadingDegrees(Euler(0, 123, 0)), 123.0f, 1e-3f);
  EXPECT_NEAR(HeadingDegrees(Euler(0, -30, 0)), 330.0f, 1e-3f);
  // The differences are 3, 4 and 0, so the distance is 5.
  EXPECT_NEAR(Distance({1, 2, 3}, {4, 6, 3}), 5.0f, 1e-6f);
}

}  // namespace

// Overlay points: engine screen pixels (origin bottom left) to ImGui's display (origin top
// left), and world points and segments through the main camera, clipped at the near plane.
#include <cmath>
#include <ostream>

#include <gtest/gtest.h>

#include "engine/camera/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/render/DebugOverlay.h"
#include "tests/support/ParamName.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fb::Camera;
using fb::Screen;

struct FlipRow {
  const char* name;
  // The screen point counts y up from the bottom, while the expected point counts y down from the
  // top of the display.
  glm::vec2 screenPoint, screenSize, displaySize, expected;
};
void PrintTo(const FlipRow& row, std::ostream* os) { *os << row.name; }

class OverlayFlip : public ::testing::TestWithParam<FlipRow> {};

// On the dense screen, x = 2560 scales by 1280 / 2560 to 1280, and y = 0 becomes 720 - 0 = 720.
// With an empty screen size the point keeps its scale and is only flipped: (10, 20) gives (10, 720
// - 20) = (10, 700).
INSTANTIATE_TEST_SUITE_P(
    Rows, OverlayFlip,
    ::testing::Values(
        FlipRow{"bottom_left_is_display_bottom", {0, 0}, {1280, 720}, {1280, 720}, {0, 720}},
        FlipRow{"top_right_is_display_top_right", {1280, 720}, {1280, 720}, {1280, 720}, {1280, 0}},
        FlipRow{"one_pixel_up_is_one_pixel_up", {100, 1}, {1280, 720}, {1280, 720}, {100, 719}},
        FlipRow{
            "dense_screen_scales_to_display", {2560, 0}, {2560, 1440}, {1280, 720}, {1280, 720}},
        FlipRow{"dense_screen_centre", {1280, 720}, {2560, 1440}, {1280, 720}, {640, 360}},
        FlipRow{
            "empty_screen_size_does_not_divide_by_zero", {10, 20}, {0, 0}, {1280, 720}, {10, 700}}),
    fbtest::ParamName());

TEST_P(OverlayFlip, maps_screen_to_display) {
  const FlipRow& r = GetParam();
  const glm::vec2 p = fb::ScreenToOverlay(r.screenPoint, r.screenSize, r.displaySize);
  EXPECT_NEAR(p.x, r.expected.x, 1e-3f);
  EXPECT_NEAR(p.y, r.expected.y, 1e-3f);
}

// A camera at the origin looking along +z (near plane 0.3) on a 1280 x 720 screen and display.
class OverlayProjection : public ::testing::Test {
 protected:
  // The size is set before any projection because the camera's screen points depend on it. It
  // matches the display, so the expected values need a flip but no scaling.
  void SetUp() override {
    Screen::SetSize(1280, 720);
    fb::GameObject* go = ctx.Empty().CreateGameObject("Cam");
    go->SetTag("MainCamera");
    cam = go->AddComponent<Camera>();
  }
  // The screen size is static and outlives the fixture, so it is left at a known value for
  // whatever test runs next.
  void TearDown() override { Screen::SetSize(1280, 720); }
  // Where the camera's own screen point lands after the flip.
  glm::vec2 Flipped(const glm::vec3& world) const {
    // Meant for points at or beyond the near plane; the tests pass the cut point at depth 0.3
    // rather than an end behind the camera.
    const glm::vec3 s = cam->WorldToScreenPoint(world);
    return {s.x, 720.0f - s.y};
  }
  fbtest::SceneTestContext ctx;
  // Points at a component of the scene's camera object; the fixture doesn't delete it.
  Camera* cam = nullptr;
  const glm::vec2 display{1280, 720};
};

TEST_F(OverlayProjection, a_point_ahead_lands_where_the_camera_puts_it_with_up_on_top) {
  glm::vec2 centre, above, right;
  ASSERT_TRUE(fb::ProjectToOverlay(*cam, {0, 0, 10}, display, centre));
  EXPECT_NEAR(centre.x, 640.0f, 1e-2f);
  EXPECT_NEAR(centre.y, 360.0f, 1e-2f);
  ASSERT_TRUE(fb::ProjectToOverlay(*cam, {0, 2, 10}, display, above));
  EXPECT_LT(above.y, centre.y) << "world up must be display up (smaller y)";
  EXPECT_NEAR(above.y, Flipped({0, 2, 10}).y, 1e-2f);
  ASSERT_TRUE(fb::ProjectToOverlay(*cam, {1, 0, 10}, display, right));
  EXPECT_GT(right.x, centre.x);
  EXPECT_NEAR(right.x, Flipped({1, 0, 10}).x, 1e-2f);
}

TEST_F(OverlayProjection, points_behind_or_inside_the_near_plane_are_not_drawn) {
  // The start value lies outside the display, so a write by a refused call would show in the
  // comparison below.
  glm::vec2 out{-1, -1};
  EXPECT_FALSE(fb::ProjectToOverlay(*cam, {1, 0, -5}, display, out));
  // In front of the camera, but 0.01 short of the near plane, so a test of the sign of the depth
  // alone would wrongly accept it.
  EXPECT_FALSE(fb::ProjectToOverlay(*cam, {0, 0, 0.29f}, display, out));
  EXPECT_EQ(out, glm::vec2(-1, -1)) << "a refused point leaves the output alone";
  EXPECT_TRUE(fb::ProjectToOverlay(*cam, {0, 0, 0.3f}, display, out))
      << "the near plane itself is drawn";
}

TEST_F(OverlayProjection, a_segment_ahead_keeps_its_ends) {
  glm::vec2 a, b;
  // Both ends lie beyond the near plane, so nothing is cut, and a and b must come back in the
  // order the ends were given.
  ASSERT_TRUE(fb::ProjectSegment(*cam, {-1, 0, 5}, {1, 1, 8}, display, a, b));
  EXPECT_NEAR(a.x, Flipped({-1, 0, 5}).x, 1e-2f);
  EXPECT_NEAR(a.y, Flipped({-1, 0, 5}).y, 1e-2f);
  EXPECT_NEAR(b.x, Flipped({1, 1, 8}).x, 1e-2f);
  EXPECT_NEAR(b.y, Flipped({1, 1, 8}).y, 1e-2f);
}

TEST_F(OverlayProjection, a_segment_through_the_camera_plane_is_cut_at_the_near_plane) {
  // From 10 ahead to 10 behind, one unit to the right: the visible part ends at depth 0.3.
  const glm::vec3 front{1, 0, 10}, back{1, 0, -10};
  // Depth falls from 10 to -10, so the cut is (10 - 0.3) / 20 = 0.485 of the way along. Both ends
  // have x = 1 and y = 0, so the cut point does too.
  const glm::vec2 cut = Flipped({1, 0, 0.3f});
  // Either end may be the one behind, so both orders are tried; the clipped end must come back in
  // its own slot, not swapped with the kept one.
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "behind first" : "ahead first");
    glm::vec2 a, b;
    ASSERT_TRUE(reversed ? fb::ProjectSegment(*cam, back, front, display, a, b)
                         : fb::ProjectSegment(*cam, front, back, display, a, b));
    const glm::vec2 kept = reversed ? b : a, clipped = reversed ? a : b;
    EXPECT_NEAR(kept.x, Flipped(front).x, 1e-2f);
    // The tolerance is wider than for the kept end because the screen offset goes as 1 / depth. A
    // small depth error at 0.3 moves the point about (10 / 0.3)² = 1111 times as far as the same
    // error at 10.
    EXPECT_NEAR(clipped.x, cut.x, 0.5f);
    EXPECT_NEAR(clipped.y, cut.y, 0.5f);
    // Dividing by the negative depth of the far end would flip its sign and put it left of the
    // centre at 640.
    EXPECT_GT(clipped.x, 640.0f) << "the cut end stays on the right, not mirrored";
  }
}

TEST_F(OverlayProjection, a_segment_wholly_behind_is_not_drawn) {
  glm::vec2 a, b;
  EXPECT_FALSE(fb::ProjectSegment(*cam, {1, 0, -1}, {-1, 2, -10}, display, a, b));
  // Both ends are ahead of the camera but nearer than 0.3, so this segment is refused as well.
  EXPECT_FALSE(fb::ProjectSegment(*cam, {0, 0, 0.1f}, {0, 0, 0.2f}, display, a, b));
}

}  // namespace

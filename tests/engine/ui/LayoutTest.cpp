#include <cmath>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "engine/camera/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/HorizontalLayout.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UISystem.h"
#include "tests/support/SceneTestContext.h"

using fb::Canvas;
using fb::RectTransform;
using fb::Screen;

namespace {

struct Resolution {
  int w, h;
};
struct Expected {
  // Name of the object in the fixture. It also ends the generated test name, so it may hold only
  // letters, digits and underscores.
  const char* object;
  // Here y grows upwards from the bottom edge: TopLeft spans y from 960 to 1060 on a screen 1080
  // high.
  glm::vec2 min, max;  // in pixels of the 1920 x 1080 reference screen
};

// The fixture's canvas matches 1920 x 1080; both screens below are 16:9, so every rectangle
// scales by w / 1920.
const Expected kRects[] = {
    {"Canvas", {0, 0}, {1920, 1080}},
    {"TopLeft", {20, 960}, {220, 1060}},
    {"CornerChild", {210, 950}, {230, 970}},  // centred on its parent's bottom-right corner
    {"Centre", {810, 465}, {1110, 615}},
    {"BottomRight", {1810, 10}, {1910, 60}},
    {"Stretch", {20, 20}, {1900, 1060}},
    {"Scaled", {860, 740}, {1060, 940}},      // twice its size about the pivot
    {"ScaledChild", {880, 740}, {900, 760}},  // parent's scale applies to offset and size
    {"Deep", {5, 5}, {15, 15}},               // a plain object in between is skipped
    {"M0", {890, 1025}, {930, 1065}},         // row of three 40-wide markers, 10 apart, centred
    {"M1", {940, 1025}, {980, 1065}},         // inactive, but keeps its slot
    {"M2", {990, 1025}, {1030, 1065}},
};

// Pairs a screen size with one expected rectangle, so a failure names both the object and the
// resolution.
class Layout : public ::testing::TestWithParam<std::tuple<Resolution, Expected>> {
 protected:
  void TearDown() override { Screen::SetSize(1280, 720); }
};

}  // namespace

TEST_P(Layout, rectangles_follow_anchors_pivot_and_parents) {
  auto [res, e] = GetParam();
  Screen::SetSize(res.w, res.h);
  fbtest::SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadFixture("engine/ui/fixtures/hud_layout.json"));
  RectTransform* rt = ctx.Get<RectTransform>(e.object);
  ASSERT_NE(rt, nullptr);
  // Width alone gives the scale because both screens share the reference's shape. At 1280 x 720 it
  // is 2/3, so TopLeft's lower corner (20, 960) moves to about (13.33, 640).
  float k = static_cast<float>(res.w) / 1920.0f;
  RectTransform::Rect r = rt->ScreenRect();
  EXPECT_NEAR(r.min.x, e.min.x * k, 1e-3f) << e.object;
  EXPECT_NEAR(r.min.y, e.min.y * k, 1e-3f) << e.object;
  EXPECT_NEAR(r.max.x, e.max.x * k, 1e-3f) << e.object;
  EXPECT_NEAR(r.max.y, e.max.y * k, 1e-3f) << e.object;
}

// Two sizes times twelve rectangles make 24 tests, each of which loads the fixture afresh.
INSTANTIATE_TEST_SUITE_P(TwoScreens, Layout,
                         ::testing::Combine(::testing::Values(Resolution{1280, 720},
                                                              Resolution{1920, 1080}),
                                            ::testing::ValuesIn(kRects)),
                         [](const auto& info) {
                           // Builds names such as 720p_TopLeft from the screen height and the
                           // object.
                           return std::to_string(std::get<0>(info.param).h) + "p_" +
                                  std::get<1>(info.param).object;
                         });

struct ScaleCase {
  int w, h;
  // A match of 0 follows the width, 1 follows the height, and values between blend the two; factor
  // is the expected result.
  float match, factor;
};
class CanvasScale : public ::testing::TestWithParam<ScaleCase> {
 protected:
  void TearDown() override { Screen::SetSize(1280, 720); }
};

// The factor is (w / 1920)^(1 - match) * (h / 1080)^match. For 3840 x 1080 at 0.5 that is the
// square root of 2 * 1. The portrait screen gives 0.5625 * 1.7778 = 1, so its factor is 1 although
// neither side fits.
TEST_P(CanvasScale, blends_width_and_height_logarithmically) {
  const ScaleCase& c = GetParam();
  Screen::SetSize(c.w, c.h);
  fbtest::SceneTestContext ctx;
  // The canvas is created bare, so the expected factors also rely on its default reference size
  // being 1920 x 1080.
  Canvas* canvas = ctx.Empty().CreateGameObject("Canvas")->AddComponent<Canvas>();
  canvas->matchWidthOrHeight = c.match;
  EXPECT_NEAR(canvas->scaleFactor(), c.factor, 1e-5f);
  // The canvas size is the screen divided by the factor: 3840 / 1.4142 is about 2715 units. Values
  // this large need a wider tolerance than the factor does.
  EXPECT_NEAR(canvas->size().x, static_cast<float>(c.w) / c.factor, 1e-2f);
  EXPECT_NEAR(canvas->size().y, static_cast<float>(c.h) / c.factor, 1e-2f);
}

INSTANTIATE_TEST_SUITE_P(Screens, CanvasScale,
                         ::testing::Values(ScaleCase{1920, 1080, 0.5f, 1.0f},
                                           ScaleCase{1280, 720, 0.5f, 2.0f / 3.0f},
                                           // twice as wide, same height: geometric mean of 2 and 1
                                           ScaleCase{3840, 1080, 0.5f, std::sqrt(2.0f)},
                                           ScaleCase{3840, 1080, 0.0f, 2.0f},
                                           ScaleCase{3840, 1080, 1.0f, 1.0f},
                                           ScaleCase{1080, 1920, 0.5f, 1.0f}));  // portrait phone

// No step runs between a change to the row and the next reading, so ScreenRect has to reflect the
// change at once rather than after a frame.
TEST(LayoutRow, markers_added_at_run_time_join_the_row_and_inactive_ones_can_be_skipped) {
  Screen::SetSize(1920, 1080);
  fbtest::SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadFixture("engine/ui/fixtures/hud_layout.json"));
  fb::GameObject* row = ctx.Find("Row");
  fb::Instantiate(*ctx.Find("M0"), &row->transform());  // a fourth marker, as a HUD would add one
  // 4 × 40 + 3 × 10 = 190 wide, centred on 960.
  EXPECT_NEAR(ctx.Get<RectTransform>("M0")->ScreenRect().min.x, 865.0f, 1e-3f);
  // The new marker is appended as the fourth child, index 3. Its right edge is the row's: 865 +
  // 190 = 1055.
  RectTransform* last = row->transform().GetChild(3)->gameObject()->GetComponent<RectTransform>();
  EXPECT_NEAR(last->ScreenRect().max.x, 1055.0f, 1e-3f);

  row->GetComponent<fb::HorizontalLayout>()->includeInactive = false;
  // M1 gives up its slot: three markers, 140 wide.
  EXPECT_NEAR(ctx.Get<RectTransform>("M0")->ScreenRect().min.x, 890.0f, 1e-3f);
  // M2 moves up to the second slot: 890 + 40 + 10 = 940. The copy of M0 takes the third.
  EXPECT_NEAR(ctx.Get<RectTransform>("M2")->ScreenRect().min.x, 940.0f, 1e-3f);

  // The canvas rectangle reports the canvas size in canvas units.
  EXPECT_NEAR(ctx.Get<RectTransform>("Canvas")->rectSize().x, 1920.0f, 1e-3f);
  // rectSize leaves out the object's own scale: 100 units here, while the same object covers 200
  // pixels in the table above.
  EXPECT_NEAR(ctx.Get<RectTransform>("Scaled")->rectSize().x, 100.0f, 1e-3f);
  Screen::SetSize(1280, 720);
}

// Top comes first in the text but has sort order 5, so Base, with the default order, must be
// listed before it. Within a canvas the walk goes depth first: B11 follows its parent B1 and
// precedes the sibling B3.
TEST(UIDrawList, parents_before_children_and_higher_canvases_last) {
  fbtest::SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [
    {"id": "top", "name": "Top", "components": [{"type": "Canvas", "sortOrder": 5}, {"type": "RectTransform"}],
     "children": [{"id": "t1", "name": "T1", "components": [{"type": "RectTransform"}]}]},
    {"id": "base", "name": "Base", "components": [{"type": "Canvas"}, {"type": "RectTransform"}],
     "children": [
       {"id": "b1", "name": "B1", "components": [{"type": "RectTransform"}],
        "children": [{"id": "b11", "name": "B11", "components": [{"type": "RectTransform"}]}]},
       {"id": "b2", "name": "B2", "active": false, "components": [{"type": "RectTransform"}]},
       {"id": "b3", "name": "B3", "components": [{"type": "RectTransform"}]}]}
  ]})"));
  std::vector<RectTransform*> list;
  fb::UISystem::CollectDrawList(ctx.scene(), list);
  std::string order;
  for (RectTransform* rt : list) order += rt->gameObject()->name() + " ";
  // B2 is missing because it is inactive. This differs from layout, where an inactive marker can
  // still hold its slot in the row.
  EXPECT_EQ(order, "Base B1 B11 B3 Top T1 ");
}

// A PortraitLayout takes over the placement only while the screen is taller than wide; a
// rectangle with safeArea lays out inside the screen's safe area (and a child of it inside that).
struct PlacementCase {
  const char* name;
  int w, h;
  glm::vec4 safe;  // left, bottom, right, top fractions
  glm::vec2 buttonMin, buttonMax;
};

class LayoutPlacement : public ::testing::TestWithParam<PlacementCase> {
 protected:
  void TearDown() override {
    Screen::SetSize(1280, 720);
    Screen::SetSafeArea(0, 0, 1, 1);
  }
};

TEST_P(LayoutPlacement, portrait_placement_and_the_safe_area) {
  const PlacementCase& c = GetParam();
  Screen::SetSize(c.w, c.h);
  fbtest::SceneTestContext ctx;  // resets the safe area: set it after
  Screen::SetSafeArea(c.safe.x, c.safe.y, c.safe.z, c.safe.w);
  // A canvas of one pixel per unit (it matches the screen's width).
  std::string scene = R"({"objects": [
    {"id": "canvas", "name": "Canvas", "components": [
      {"type": "Canvas", "referenceResolution": [REFW, 100], "matchWidthOrHeight": 0},
      {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
     "children": [
      {"id": "safe", "name": "Safe", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0],
         "safeArea": true}],
       "children": [
        {"id": "b", "name": "Button", "components": [
          {"type": "RectTransform", "anchoredPosition": [300, 0], "sizeDelta": [100, 50]},
          {"type": "PortraitLayout", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
           "anchoredPosition": [10, -10], "sizeDelta": [80, 40]}]}]}]}]})";
  scene.replace(scene.find("REFW"), 4, std::to_string(c.w));
  ASSERT_TRUE(ctx.LoadText(scene));
  RectTransform* rt = ctx.Get<RectTransform>("Button");
  ASSERT_NE(rt, nullptr);
  const RectTransform::Rect r = rt->ScreenRect();
  EXPECT_NEAR(r.min.x, c.buttonMin.x, 0.01f);
  EXPECT_NEAR(r.min.y, c.buttonMin.y, 0.01f);
  EXPECT_NEAR(r.max.x, c.buttonMax.x, 0.01f);
  EXPECT_NEAR(r.max.y, c.buttonMax.y, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, LayoutPlacement,
    ::testing::Values(
        // Landscape: the RectTransform's own placement, 300 right of the centre.
        PlacementCase{"landscape", 1000, 500, {0, 0, 1, 1}, {750, 225}, {850, 275}},
        // Portrait: the PortraitLayout's, 10 in from the top left corner.
        PlacementCase{"portrait", 500, 1000, {0, 0, 1, 1}, {10, 950}, {90, 990}},
        // Portrait with a notch 100 high at the top: 10 in from the safe area's corner.
        PlacementCase{"portrait_notch", 500, 1000, {0, 0.05f, 1, 0.9f}, {10, 850}, {90, 890}},
        // Landscape with insets at the sides: centred in the safe area, not the screen.
        PlacementCase{"landscape_insets", 1000, 500, {0.1f, 0, 0.8f, 1}, {700, 225}, {800, 275}}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) {
      return std::string(info.param.name);
    });

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/camera/Camera.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/ui/RectTransform.h"
#include "game/ui/UIFollowTarget.h"
#include "tests/support/ParamName.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fb::UIFollowTarget;
using fbtest::SceneTestContext;

const char* kScene = R"({"objects": [
  {"id": "cam", "name": "Camera", "tag": "MainCamera", "position": [0, 1, 0], "rotation": [0, 0, 0],
   "components": [{"type": "Camera"}]},
  {"id": "player", "name": "Player"},
  {"id": "target", "name": "Target"},
  {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "RectTransform"}], "children": [
    {"name": "Arrow", "components": [{"type": "RectTransform"},
      {"type": "UIFollowTarget", "player": "@player", "target": "@target"}]}]}
]})";

struct ScreenSize {
  int w, h;
};

// Sets the screen before the indicator wakes (it reads the canvas once) and puts it back. Its
// frames are drawn ones, as in the window: the indicator places itself only when shown.
class IndicatorScene {
 public:
  IndicatorScene(ScreenSize s, float cameraHeading = 0.0f) {
    fb::Screen::SetSize(s.w, s.h);
    ctx.SetDrawn(true);
    ok = ctx.LoadText(kScene);
    if (!ok) return;
    ctx.Find("Camera")->transform().SetEulerAngles({0, cameraHeading, 0});
    arrow = ctx.Get<UIFollowTarget>("Arrow");
    rt = ctx.Get<fb::RectTransform>("Arrow");
    W = arrow->screeWidth;
    H = arrow->screenHeight;
  }
  ~IndicatorScene() { fb::Screen::SetSize(1280, 720); }

  // Puts the target at a viewport point (0..1 on screen, any value beyond) `depth` in front of
  // the camera, and the player so that the flat direction to the target is `flat`.
  void Place(glm::vec2 viewport, glm::vec2 flat, float depth = 10.0f) {
    fb::Camera* cam = fb::Camera::main();
    glm::vec3 world =
        cam->ScreenToWorldPoint({viewport.x * static_cast<float>(fb::Screen::width()),
                                 viewport.y * static_cast<float>(fb::Screen::height()), depth});
    ctx.Find("Target")->transform().SetPosition(world);
    ctx.Find("Player")->transform().SetPosition(world - 5.0f * glm::vec3(flat.x, 0.0f, flat.y) +
                                                glm::vec3(0, -1, 0));
  }

  SceneTestContext ctx;
  bool ok = false;
  UIFollowTarget* arrow = nullptr;
  fb::RectTransform* rt = nullptr;
  float W = 0, H = 0;
};

enum class Expect { OverTarget, AtEdge };

struct PlacementRow {
  const char* name;
  glm::vec2 viewport;
  glm::vec2 flat;
  Expect expect;
  float rotation;
  float scaleX;
};

class IndicatorPlacement : public ::testing::TestWithParam<std::tuple<ScreenSize, PlacementRow>> {};

TEST_P(IndicatorPlacement, sits_where_the_rules_put_it) {
  const auto& [screen, row] = GetParam();
  IndicatorScene s(screen);
  ASSERT_TRUE(s.ok);
  s.Place(row.viewport, row.flat);
  s.ctx.Step(1);

  const float hx = s.W / 2 - 50, hy = s.H / 2 - 50;
  glm::vec2 expected = row.expect == Expect::OverTarget
                           ? glm::vec2((row.viewport.x - 0.5f) * s.W, (row.viewport.y - 0.5f) * s.H)
                           : glm::vec2(row.flat.x * s.W / 2, row.flat.y * s.H / 2);
  expected = glm::clamp(expected, glm::vec2(-hx, -hy), glm::vec2(hx, hy));
  const glm::vec2 p = s.rt->anchoredPosition;
  EXPECT_NEAR(p.x, expected.x, 0.05f) << row.name << " on " << s.W << "x" << s.H;
  EXPECT_NEAR(p.y, expected.y, 0.05f) << row.name << " on " << s.W << "x" << s.H;
  EXPECT_FLOAT_EQ(s.rt->rotation, row.rotation) << row.name;
  EXPECT_FLOAT_EQ(s.rt->scale.x, row.scaleX) << row.name;
  EXPECT_FLOAT_EQ(s.rt->scale.y, 1.0f) << row.name;
}

// Rows: on screen the indicator sits over the target (mirrored left of hx / 2); beyond the full
// diagonal only the flat direction counts, whatever the projection says; 50 units of margin.
INSTANTIATE_TEST_SUITE_P(
    TwoScreens, IndicatorPlacement,
    ::testing::Combine(
        ::testing::Values(ScreenSize{1280, 720}, ScreenSize{720, 1280}),
        ::testing::Values(
            PlacementRow{"on_screen_left", {0.3f, 0.6f}, {1, 0}, Expect::OverTarget, 0, -1},
            PlacementRow{"on_screen_right_band", {0.85f, 0.45f}, {1, 0}, Expect::OverTarget, 0, 1},
            PlacementRow{"right_margin", {0.99f, 0.5f}, {1, 0}, Expect::OverTarget, 0, 1},
            PlacementRow{"top_margin", {0.5f, 0.995f}, {0, 1}, Expect::OverTarget, 90, 1},
            PlacementRow{"bottom_margin", {0.4f, 0.005f}, {0, -1}, Expect::OverTarget, -90, 1},
            // Straight sideways: on a wide canvas the edge rule would divide by zero.
            PlacementRow{"far_right", {3.5f, 0.5f}, {1, 0}, Expect::AtEdge, 0, 1},
            PlacementRow{"far_left", {-2.5f, 0.5f}, {-1, 0}, Expect::AtEdge, 0, -1},
            PlacementRow{
                "far_ahead_though_projected_low", {-2.0f, -2.0f}, {0, 1}, Expect::AtEdge, 90, 1},
            PlacementRow{"far_behind", {0.5f, -3.0f}, {0, -1}, Expect::AtEdge, -90, 1})),
    [](const auto& info) {
      const ScreenSize screen = std::get<0>(info.param);
      return std::string(std::get<1>(info.param).name) + "_" + std::to_string(screen.w) + "x" +
             std::to_string(screen.h);
    });

TEST(IndicatorPlacement, wake_logs_the_canvas_size) {
  IndicatorScene s({1280, 720});
  ASSERT_TRUE(s.ok);
  EXPECT_TRUE(s.ctx.log->Contains("1920 1080"));
}

TEST(IndicatorPlacement, screen_direction_follows_the_camera_heading) {
  // Facing +x, a target further along +x is "up" the screen.
  IndicatorScene s({1280, 720}, 90.0f);
  ASSERT_TRUE(s.ok);
  s.Place({5.0f, 0.5f}, {1, 0});
  s.ctx.Step(1);
  EXPECT_NEAR(s.rt->anchoredPosition.x, 0.0f, 0.05f);
  EXPECT_NEAR(s.rt->anchoredPosition.y, s.H / 2 - 50, 0.05f);
  EXPECT_FLOAT_EQ(s.rt->rotation, 90.0f);
}

// Just inside and just outside each blend boundary the indicator barely moves.
TEST(IndicatorPlacement, blend_is_continuous_at_half_and_full_diagonal) {
  IndicatorScene s({1280, 720});
  ASSERT_TRUE(s.ok);
  const float D = std::sqrt(s.W * s.W + s.H * s.H);
  auto placeAt = [&](float distance) {
    // A target up and to the left, with the flat direction pointing right.
    const glm::vec2 dir = glm::normalize(glm::vec2(-1.0f, 0.6f));
    const glm::vec2 p = dir * distance;
    s.Place({p.x / s.W + 0.5f, p.y / s.H + 0.5f}, {1, 0});
    s.ctx.Step(1);
    return s.rt->anchoredPosition;
  };
  for (float edge : {D / 2, D}) {
    const glm::vec2 inside = placeAt(edge - 0.5f), outside = placeAt(edge + 0.5f);
    EXPECT_LT(glm::length(inside - outside), 2.0f) << "at " << edge;
  }
  // Between the two it is a visible mix of the projected point and the edge point.
  const glm::vec2 half = placeAt(D / 2 + 0.01f), mid = placeAt(0.75f * D),
                  full = placeAt(D + 0.01f);
  EXPECT_GT(mid.x, half.x + 100.0f);  // drawn toward the edge point on the right...
  EXPECT_LT(mid.x, full.x - 100.0f);  // ...but not there yet
  EXPECT_FLOAT_EQ(full.x, s.W / 2 - 50);
}

TEST(IndicatorPlacement, target_straight_above_the_player_never_gives_nan) {
  IndicatorScene s({1280, 720});
  ASSERT_TRUE(s.ok);
  // First a sound placement at the right edge...
  s.Place({3.5f, 0.5f}, {1, 0});
  s.ctx.Step(1);
  const glm::vec2 last = s.rt->anchoredPosition;
  // ...then the player right below a far off-screen target: no edge to point at.
  s.ctx.Find("Target")->transform().SetPosition({40, 1, 0.5f});
  s.ctx.Find("Player")->transform().SetPosition({40, 0, 0.5f});
  s.ctx.Step(1);
  EXPECT_EQ(s.arrow->direction, glm::vec3(0.0f));
  EXPECT_EQ(s.rt->anchoredPosition, last);
  // On screen it still sits over the target.
  s.ctx.Find("Target")->transform().SetPosition({0, 1, 10});
  s.ctx.Find("Player")->transform().SetPosition({0, 0, 10});
  s.ctx.Step(1);
  EXPECT_NEAR(s.rt->anchoredPosition.x, 0.0f, 0.05f);
  EXPECT_NEAR(s.rt->anchoredPosition.y, 0.0f, 0.05f);
  EXPECT_FALSE(std::isnan(s.rt->anchoredPosition.x) || std::isnan(s.rt->anchoredPosition.y));
}

TEST(IndicatorPlacement, missing_player_or_target_keeps_the_indicator_still) {
  IndicatorScene s({1280, 720});
  ASSERT_TRUE(s.ok);
  s.Place({0.3f, 0.6f}, {1, 0});
  s.ctx.Step(1);
  const glm::vec2 last = s.rt->anchoredPosition;
  s.Place({0.9f, 0.1f}, {0, 1});
  s.arrow->player.Reset();
  s.ctx.Step(1);
  EXPECT_EQ(s.rt->anchoredPosition, last);
  s.arrow->player = s.ctx.Find("Player");
  fb::Destroy(s.ctx.Find("Target"));
  s.ctx.Step(1);  // still present in the frame of its destruction
  const glm::vec2 beforeGone = s.rt->anchoredPosition;
  s.ctx.Find("Player")->transform().SetPosition({-30, 0, 2});
  s.ctx.Step(2);
  EXPECT_EQ(s.rt->anchoredPosition, beforeGone);
}

// Headless frames (nobody sees them) leave the indicator where it was; the next drawn frame
// places it from that frame's own positions, as if it had followed all along.
TEST(IndicatorPlacement, frames_not_drawn_leave_it_and_a_drawn_one_places_it) {
  IndicatorScene s({1280, 720});
  ASSERT_TRUE(s.ok);
  s.Place({0.3f, 0.6f}, {1, 0});
  s.ctx.Step(1);
  const glm::vec2 first = s.rt->anchoredPosition;
  EXPECT_NEAR(first.x, -0.2f * s.W, 0.05f);

  s.ctx.SetDrawn(false);
  s.Place({0.7f, 0.4f}, {1, 0});
  s.ctx.Step(3);
  EXPECT_EQ(s.rt->anchoredPosition, first);

  s.ctx.SetDrawn(true);
  s.ctx.Step(1);
  EXPECT_NEAR(s.rt->anchoredPosition.x, 0.2f * s.W, 0.05f);
  EXPECT_NEAR(s.rt->anchoredPosition.y, -0.1f * s.H, 0.05f);
}

TEST(IndicatorPlacement, log_flag_writes_the_diagnostics_in_order) {
  IndicatorScene s({1280, 720});
  ASSERT_TRUE(s.ok);
  s.arrow->log = true;
  s.Place({0.5f, 0.5f}, {0, 1});
  s.ctx.log->lines.clear();
  s.ctx.Step(1);
  ASSERT_EQ(s.ctx.log->lines.size(), 7u);
  EXPECT_EQ(s.ctx.log->lines[0].text, "Aspects 1.7777778 0");
  EXPECT_EQ(s.ctx.log->lines[1].text, "Here1 540 0 540");
  EXPECT_EQ(s.ctx.log->lines[2].text, "Dir (0.0, 100.0, 100.0) 0 540");
  EXPECT_EQ(s.ctx.log->lines[5].text.rfind("Here ", 0), 0u);
  EXPECT_EQ(s.ctx.log->lines[6].text.rfind("Pos (", 0), 0u);
}

// ---- keep-out rectangles ----

// A HUD in the game's layout on a 1280x720 canvas (reference resolution, scale 1): the clock at
// the top centre, the score at the top right, the counters at the top left, and a warning panel
// that is hidden. The arrow is 64 units square and keeps out of all the showing ones.
const char* kHudScene = R"({"objects": [
  {"id": "cam", "name": "Camera", "tag": "MainCamera", "position": [0, 1, 0], "components": [{"type": "Camera"}]},
  {"id": "player", "name": "Player"},
  {"id": "target", "name": "Target"},
  {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [1280, 720]}, {"type": "RectTransform"}],
   "children": [
    {"id": "clock", "name": "Clock", "components": [{"type": "RectTransform", "anchorMin": [0.5, 1], "anchorMax": [0.5, 1],
      "pivot": [0.5, 1], "anchoredPosition": [0, -16], "sizeDelta": [200, 76]}]},
    {"id": "score", "name": "Score", "components": [{"type": "RectTransform", "anchorMin": [1, 1], "anchorMax": [1, 1],
      "pivot": [1, 1], "anchoredPosition": [-24, -24], "sizeDelta": [300, 56]}]},
    {"id": "counters", "name": "Counters", "components": [{"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [0, 1],
      "pivot": [0, 1], "anchoredPosition": [24, -24], "sizeDelta": [300, 140]}]},
    {"id": "warning", "name": "Warning", "active": false, "components": [{"type": "RectTransform",
      "anchorMin": [1, 0.5], "anchorMax": [1, 0.5], "pivot": [1, 0.5], "anchoredPosition": [0, 0], "sizeDelta": [200, 300]}]},
    {"name": "Arrow", "components": [{"type": "RectTransform", "sizeDelta": [64, 64]},
      {"type": "UIFollowTarget", "player": "@player", "target": "@target",
       "keepOut": ["@clock", "@score", "@counters", "@warning"]}]}]}
]})";

enum class Way { Left, Right, Below, Stays };

struct KeepOutRow {
  const char* name;
  glm::vec2 viewport;  // where the target projects
  glm::vec2 flat;      // flat direction from the player to it
  bool warningShows;
  const char* around;  // the rectangle it would cover, "" for none
  Way way;             // where it goes instead
  float rotation;      // it still faces the edge it points at
};
std::ostream& operator<<(std::ostream& os, const KeepOutRow& r) { return os << r.name; }

bool Overlap(const fb::RectTransform::Rect& a, const fb::RectTransform::Rect& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

class IndicatorKeepOut : public ::testing::TestWithParam<KeepOutRow> {};

TEST_P(IndicatorKeepOut, never_covers_a_showing_hud_rectangle_and_stays_on_its_edge) {
  const KeepOutRow& row = GetParam();
  fb::Screen::SetSize(1280, 720);
  SceneTestContext ctx;
  ctx.SetDrawn(true);
  ASSERT_TRUE(ctx.LoadText(kHudScene));
  ctx.Find("Warning")->SetActive(row.warningShows);
  fb::Camera* cam = fb::Camera::main();
  const glm::vec3 world =
      cam->ScreenToWorldPoint({row.viewport.x * 1280.0f, row.viewport.y * 720.0f, 10.0f});
  ctx.Find("Target")->transform().SetPosition(world);
  ctx.Find("Player")->transform().SetPosition(
      world - 5.0f * glm::vec3(row.flat.x, 0.0f, row.flat.y) + glm::vec3(0, -1, 0));
  // The place it takes with nothing to avoid, for comparison.
  auto* arrow = ctx.Get<UIFollowTarget>("Arrow");
  const std::vector<fb::Ref<fb::RectTransform>> keep = arrow->keepOut;
  arrow->keepOut.clear();
  ctx.Step(1);
  const fb::RectTransform* rt = ctx.Get<fb::RectTransform>("Arrow");
  const fb::RectTransform::Rect free = rt->ScreenRect();
  const float freeRotation = rt->rotation;
  arrow->keepOut = keep;
  ctx.Step(1);
  const fb::RectTransform::Rect placed = rt->ScreenRect();

  for (const char* name : {"Clock", "Score", "Counters", "Warning"}) {
    if (!ctx.Find(name)->activeInHierarchy()) continue;
    EXPECT_FALSE(Overlap(placed, ctx.Get<fb::RectTransform>(name)->ScreenRect()))
        << "covers " << name;
  }
  if (*row.around) {
    EXPECT_TRUE(Overlap(free, ctx.Get<fb::RectTransform>(row.around)->ScreenRect()))
        << "the row misses its rectangle";
  }
  EXPECT_FLOAT_EQ(rt->rotation, row.rotation);
  EXPECT_FLOAT_EQ(rt->rotation, freeRotation);
  // Within the 50-unit margin.
  EXPECT_GE(placed.min.x, 50.0f - 32.0f - 0.01f);
  EXPECT_LE(placed.max.x, 1280.0f - 50.0f + 32.0f + 0.01f);
  EXPECT_LE(placed.max.y, 720.0f - 50.0f + 32.0f + 0.01f);
  const glm::vec2 moved = placed.center() - free.center();
  if (row.way == Way::Stays) {
    EXPECT_EQ(moved, glm::vec2(0.0f));
  } else if (row.way == Way::Below) {
    EXPECT_LT(moved.y, 0.0f);
  } else {
    EXPECT_EQ(moved.y, 0.0f) << "left its edge";
    EXPECT_EQ(moved.x < 0.0f, row.way == Way::Left) << moved.x;
    EXPECT_NE(moved.x, 0.0f);
  }
}

// Far targets sit on the border where their direction leaves the screen and slide along it;
// an on-screen target under the clock moves the indicator the shortest way out.
INSTANTIATE_TEST_SUITE_P(
    Hud, IndicatorKeepOut,
    ::testing::Values(
        KeepOutRow{"far_ahead_beside_the_clock",
                   {0.5f, 4.0f},
                   {0.0f, 1.0f},
                   false,
                   "Clock",
                   Way::Left,
                   90},
        KeepOutRow{"far_ahead_a_little_right_goes_right",
                   {0.5f, 4.0f},
                   {0.1f, 1.0f},
                   false,
                   "Clock",
                   Way::Right,
                   90},
        KeepOutRow{"far_up_right_beside_the_score",
                   {4.0f, 4.0f},
                   {0.8f, 0.6f},
                   false,
                   "Score",
                   Way::Left,
                   90},
        KeepOutRow{"far_up_left_beside_the_counters",
                   {-4.0f, 4.0f},
                   {-0.7f, 0.6f},
                   false,
                   "Counters",
                   Way::Right,
                   90},
        KeepOutRow{"far_left_under_the_counters",
                   {-4.0f, 0.5f},
                   {-1.0f, 0.4f},
                   false,
                   "Counters",
                   Way::Below,
                   0},
        KeepOutRow{"on_screen_under_the_clock",
                   {0.5f, 0.93f},
                   {0.0f, 1.0f},
                   false,
                   "Clock",
                   Way::Below,
                   0},
        KeepOutRow{
            "far_right_past_a_hidden_panel", {4.0f, 0.5f}, {1.0f, 0.0f}, false, "", Way::Stays, 0},
        KeepOutRow{"far_right_past_the_showing_panel",
                   {4.0f, 0.5f},
                   {1.0f, 0.0f},
                   true,
                   "Warning",
                   Way::Below,
                   0},
        KeepOutRow{"far_behind_nothing_in_the_way",
                   {0.5f, -4.0f},
                   {0.0f, -1.0f},
                   false,
                   "",
                   Way::Stays,
                   -90}),
    fbtest::ParamName());

}  // namespace

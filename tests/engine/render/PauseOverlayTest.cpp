// The pause box in a headless ImGui context: its buttons continue, open the settings, go back to
// the menu and quit; a click anywhere else does nothing.
#include <gtest/gtest.h>
#include <imgui.h>

#include <map>

#include "engine/camera/Camera.h"
#include "engine/render/Controls.h"
#include "engine/render/PauseOverlay.h"
#include "tests/support/HeadlessImGui.h"
#include "tests/support/ParamName.h"

namespace {

using fb::render::DrawPauseButton;
using fb::render::DrawPauseOverlay;
using fb::render::PauseChoice;

class PauseOverlay : public ::testing::Test {
 protected:
  void SetUp() override {
    _imgui = fbtest::CreateHeadlessImGui();
    fbtest::BuildFonts();
  }
  void TearDown() override { ImGui::DestroyContext(_imgui); }

  PauseChoice Frame(ImVec2 mouse, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    PauseChoice c = DrawPauseOverlay();
    ImGui::Render();
    return c;
  }
  // A press and a release at `p`, after a frame resting there; what the release returned.
  PauseChoice ClickAt(ImVec2 p) {
    Frame(p, false);
    PauseChoice a = Frame(p, true);
    PauseChoice b = Frame(p, false);
    return a != PauseChoice::None ? a : b;
  }
  ImGuiContext* _imgui = nullptr;
};

TEST_F(PauseOverlay, its_buttons_continue_open_the_settings_go_to_the_menu_and_quit) {
  EXPECT_EQ(Frame({0, 0}, false), PauseChoice::None);
  // Sweep the middle of the screen, where the box sits, clicking everywhere.
  std::map<PauseChoice, int> hits;
  std::map<PauseChoice, float> firstY;
  for (float y = 120; y <= 600; y += 6)
    for (float x = 400; x <= 880; x += 12) {
      PauseChoice c = ClickAt({x, y});
      ++hits[c];
      if (!firstY.count(c)) firstY[c] = y;
    }
  EXPECT_GT(hits[PauseChoice::Continue], 0) << "no spot continues the match";
  EXPECT_GT(hits[PauseChoice::Settings], 0) << "no spot opens the settings";
  EXPECT_GT(hits[PauseChoice::Menu], 0) << "no spot goes back to the menu";
  EXPECT_GT(hits[PauseChoice::Quit], 0) << "no spot quits";
  EXPECT_GT(hits[PauseChoice::None], hits[PauseChoice::Continue] + hits[PauseChoice::Settings] +
                                         hits[PauseChoice::Menu] + hits[PauseChoice::Quit]);
  // One column on a desktop screen, the way back to the game first.
  EXPECT_LT(firstY[PauseChoice::Continue], firstY[PauseChoice::Settings]);
  EXPECT_LT(firstY[PauseChoice::Settings], firstY[PauseChoice::Menu]);
  EXPECT_LT(firstY[PauseChoice::Menu], firstY[PauseChoice::Quit]);
  // Far from the box a click does nothing.
  EXPECT_EQ(ClickAt({40, 40}), PauseChoice::None);
  EXPECT_EQ(ClickAt({1240, 680}), PauseChoice::None);
}

// The touch screen's pause button on screens of several shapes and safe areas: a square at least
// a thumb's size (at the UI scale) in the safe area's bottom left corner; a tap on it pauses, a tap
// beside it does not.
struct ButtonCase {
  const char* name;
  float width, height;  // the display, window units
  float uiScale;
  float left, bottom, right, top;  // the safe area, fractions from the bottom left
};

class PauseButton : public ::testing::TestWithParam<ButtonCase> {
 protected:
  void SetUp() override {
    _imgui = fbtest::CreateHeadlessImGui();
    fbtest::BuildFonts();
    const ButtonCase& c = GetParam();
    ImGui::GetIO().DisplaySize = ImVec2(c.width, c.height);
    ImGui::GetIO().FontGlobalScale = c.uiScale;
    fb::Screen::SetSafeArea(c.left, c.bottom, c.right, c.top);
  }
  void TearDown() override {
    fb::Screen::SetSafeArea(0, 0, 1, 1);
    ImGui::DestroyContext(_imgui);
  }
  bool Frame(ImVec2 mouse, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    fb::render::ClearControlRects();
    const bool tapped = DrawPauseButton();
    ImGui::Render();
    return tapped;
  }
  bool TapAt(ImVec2 p) {
    Frame(p, false);
    const bool a = Frame(p, true);
    const bool b = Frame(p, false);
    return a || b;
  }
  ImGuiContext* _imgui = nullptr;
};

TEST_P(PauseButton, is_thumb_sized_in_the_safe_bottom_left_corner_and_a_tap_pauses) {
  const ButtonCase& c = GetParam();
  Frame({-100, -100}, false);
  const auto& rects = fb::render::ControlRects();
  ASSERT_EQ(rects.size(), 1u);
  const fb::render::ControlRect r = rects[0];
  EXPECT_EQ(r.id, "hud.pause");
  const float side = fb::render::kTargetHeight * c.uiScale;
  EXPECT_GE(r.x1 - r.x0, side - 0.01f);
  EXPECT_GE(r.y1 - r.y0, side - 0.01f);
  // Inside the safe area (window units, origin top left), near its bottom left corner.
  const float safeX0 = c.left * c.width, safeY1 = (1.0f - c.bottom) * c.height;
  EXPECT_GE(r.x0, safeX0) << "into the left inset";
  EXPECT_LE(r.y1, safeY1) << "into the bottom inset";
  EXPECT_LE(r.x0 - safeX0, 24.0f * c.uiScale);
  EXPECT_LE(safeY1 - r.y1, 24.0f * c.uiScale);
  // The same rectangle in drawable pixels (origin bottom left) for the page's layout test.
  const glm::vec4 px = fb::render::PauseButtonRect();
  EXPECT_NEAR(px.x, r.x0, 0.5f);
  EXPECT_NEAR(px.w, c.height - r.y0, 0.5f);
  EXPECT_TRUE(TapAt({(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}));
  EXPECT_FALSE(TapAt({r.x1 + 10, (r.y0 + r.y1) / 2})) << "beside it";
  EXPECT_FALSE(TapAt({(r.x0 + r.x1) / 2, r.y0 - 10})) << "above it";
}

INSTANTIATE_TEST_SUITE_P(Screens, PauseButton,
                         ::testing::Values(ButtonCase{"desktop", 1280, 720, 1.0f, 0, 0, 1, 1},
                                           ButtonCase{"phone_upright_with_a_home_bar", 390, 844,
                                                      1.0f, 0, 34.0f / 844, 1, 1 - 47.0f / 844},
                                           ButtonCase{"phone_sideways_with_a_notch", 844, 390, 1.0f,
                                                      47.0f / 844, 21.0f / 390, 1 - 47.0f / 844, 1},
                                           ButtonCase{"large_ui", 390, 844, 1.5f, 0, 0, 1, 1}),
                         fbtest::ParamName());

}  // namespace

// The pause box in a headless ImGui context: its buttons continue, open the settings, go back to
// the menu and quit; a click anywhere else does nothing.
#include <gtest/gtest.h>
#include <imgui.h>

#include <map>

#include "engine/render/PauseOverlay.h"
#include "tests/support/HeadlessImGui.h"

namespace {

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

}  // namespace

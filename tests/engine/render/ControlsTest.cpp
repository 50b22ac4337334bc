// The boxes' controls in a headless ImGui context over a table of screen shapes (window units,
// which are CSS pixels in a browser): every control of the settings box, the pause box and the
// menu's settings button is at least 48 tall, 8 apart from every other, and on the screen, in
// English and in Russian; the keys are named only while a keyboard is in use.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "engine/render/Controls.h"
#include "engine/render/PauseOverlay.h"
#include "engine/render/SettingsPanel.h"
#include "engine/render/UIRenderer.h"
#include "engine/ui/Words.h"
#include "tests/support/HeadlessImGui.h"

namespace {

using fb::Language;
using fb::Settings;
using fb::render::ControlRect;
using fb::render::ControlRects;

struct Shape {
  const char* name;
  float w, h;
  Language language;
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

class Controls : public ::testing::TestWithParam<Shape> {
 protected:
  void SetUp() override {
    _imgui = fbtest::CreateHeadlessImGui();
    std::string error;
    ASSERT_TRUE(fb::render::UIRenderer::LoadFonts(error)) << error;
    fbtest::BuildFonts();
    ImGui::GetIO().DisplaySize = ImVec2(GetParam().w, GetParam().h);
    fb::Words::SetCurrent(GetParam().language);
    fb::render::SetKeyboardInUse(false);
  }
  void TearDown() override {
    fb::Words::SetCurrent(Language::English);
    fb::render::SetKeyboardInUse(true);
    ImGui::DestroyContext(_imgui);
  }
  // The rectangles of one frame that draws `draw`; twice, so that the windows have their size.
  template <class F>
  std::vector<ControlRect> Drawn(F draw) {
    std::vector<ControlRect> out;
    for (int i = 0; i < 2; ++i) {
      fb::render::ClearControlRects();
      ImGui::NewFrame();
      draw();
      ImGui::Render();
      out = ControlRects();
    }
    return out;
  }
  void ExpectThumbSized(const std::vector<ControlRect>& rects, size_t count) {
    ASSERT_EQ(rects.size(), count);
    const ImVec2 screen = ImGui::GetIO().DisplaySize;
    for (const ControlRect& r : rects) {
      EXPECT_GE(r.y1 - r.y0, fb::render::kTargetHeight - 0.01f) << r.id << " is too low";
      EXPECT_GE(r.x1 - r.x0, fb::render::kTargetHeight) << r.id << " is too narrow";
      EXPECT_GE(r.x0, 0.0f) << r.id;
      EXPECT_GE(r.y0, 0.0f) << r.id;
      EXPECT_LE(r.x1, screen.x) << r.id << " leaves the screen";
      EXPECT_LE(r.y1, screen.y) << r.id << " leaves the screen";
    }
    // The gap between two rectangles: the larger of their distances across and down.
    for (size_t i = 0; i < rects.size(); ++i)
      for (size_t j = i + 1; j < rects.size(); ++j) {
        const ControlRect &a = rects[i], &b = rects[j];
        const float gapX = std::max(a.x0 - b.x1, b.x0 - a.x1);
        const float gapY = std::max(a.y0 - b.y1, b.y0 - a.y1);
        EXPECT_GE(std::max(gapX, gapY), fb::render::kTargetGap - 0.01f)
            << a.id << " and " << b.id << " are too close";
      }
  }
  ImGuiContext* _imgui = nullptr;
};

TEST_P(Controls, the_settings_box_has_thumb_sized_controls_on_the_screen) {
  Settings s;
  s.MarkHintSeen("run");
  ExpectThumbSized(Drawn([&] { fb::render::DrawSettingsPanel(s); }), 13);
}

TEST_P(Controls, the_pause_box_has_thumb_sized_controls_on_the_screen) {
  ExpectThumbSized(Drawn([] { fb::render::DrawPauseOverlay(); }), 4);
}

TEST_P(Controls, the_menu_settings_button_is_thumb_sized_in_its_corner) {
  const std::vector<ControlRect> rects = Drawn([] { fb::render::DrawSettingsButton(); });
  ExpectThumbSized(rects, 1);
  EXPECT_GT(rects[0].x0, GetParam().w * 0.5f);
  EXPECT_LT(rects[0].y1, GetParam().h * 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Screens, Controls,
                         ::testing::Values(Shape{"desktop", 1280, 720, Language::English},
                                           Shape{"phone_portrait", 390, 844, Language::English},
                                           Shape{"phone_landscape", 844, 390, Language::English},
                                           Shape{"android_ru", 360, 800, Language::Russian},
                                           Shape{"phone_landscape_ru", 844, 390, Language::Russian},
                                           Shape{"tablet_ru", 1024, 768, Language::Russian}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ControlCaptions, keys_are_named_only_while_a_keyboard_is_in_use) {
  fb::render::SetKeyboardInUse(true);
  EXPECT_EQ(fb::render::WithKey("Continue", "Esc"), "Continue (Esc)");
  fb::render::SetKeyboardInUse(false);
  EXPECT_EQ(fb::render::WithKey("Continue", "Esc"), "Continue");
  fb::render::SetKeyboardInUse(true);
}

}  // namespace

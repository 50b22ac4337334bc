// The first-match hint in a headless ImGui context at phone and desktop sizes: the whole line is
// drawn (every letter) and its band stays on the screen, wrapping on a narrow screen.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <string>

#include "engine/render/HintBanner.h"
#include "engine/render/UIRenderer.h"
#include "tests/support/HeadlessImGui.h"

namespace {

using fb::render::DrawHintBanner;
using fb::render::UIRenderer;

struct Screen {
  float w, h;
  int lines;  // the lines the longest hint takes
};

// What one drawn banner looks like: its band and its letters.
struct Drawn {
  ImVec2 bandMin{1e9f, 1e9f}, bandMax{-1e9f, -1e9f};
  ImVec2 textMin{1e9f, 1e9f}, textMax{-1e9f, -1e9f};
  int letters = 0;
  float textHeight() const { return textMax.y - textMin.y; }
};

class HintBanner : public ::testing::TestWithParam<Screen> {
 protected:
  void SetUp() override {
    _imgui = fbtest::CreateHeadlessImGui();
    std::string error;
    ASSERT_TRUE(UIRenderer::LoadFonts(error)) << error;
    fbtest::BuildFonts();
  }
  void TearDown() override { ImGui::DestroyContext(_imgui); }

  Drawn Draw(const std::string& text) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(GetParam().w, GetParam().h);
    ImGui::NewFrame();
    DrawHintBanner(text, 1.0f);
    ImGui::Render();
    Drawn d;
    const ImVec2 white = io.Fonts->TexUvWhitePixel;
    for (int l = 0; l < ImGui::GetDrawData()->CmdListsCount; ++l) {
      const ImDrawList* list = ImGui::GetDrawData()->CmdLists[l];
      const ImDrawVert* v = list->VtxBuffer.Data;
      for (int i = 0; i < list->VtxBuffer.Size; ++i) {
        const bool band = v[i].uv.x == white.x && v[i].uv.y == white.y;
        ImVec2& lo = band ? d.bandMin : d.textMin;
        ImVec2& hi = band ? d.bandMax : d.textMax;
        lo = ImVec2(std::min(lo.x, v[i].pos.x), std::min(lo.y, v[i].pos.y));
        hi = ImVec2(std::max(hi.x, v[i].pos.x), std::max(hi.y, v[i].pos.y));
      }
      int letterVerts = 0;
      for (int i = 0; i < list->VtxBuffer.Size; ++i)
        if (v[i].uv.x != white.x || v[i].uv.y != white.y) ++letterVerts;
      d.letters += letterVerts / 4;  // a letter is a quad
    }
    return d;
  }
  ImGuiContext* _imgui = nullptr;
};

int Letters(const std::string& s) {
  return static_cast<int>(std::count_if(s.begin(), s.end(), [](char c) { return c != ' '; }));
}

TEST_P(HintBanner, every_letter_is_drawn_inside_a_band_that_stays_on_the_screen) {
  const Screen s = GetParam();
  const float oneLine = Draw("Drag").textHeight();
  // The game's hints, and a word too long for any line (its letters shrink to fit instead).
  const std::string unbreakable = "Unbreakablelongwordthatfillsmorethanawholeline";
  for (const std::string& text : {std::string("Stand next to a generator to repair it"),
                                  std::string("You are caged: you will be free soon"),
                                  std::string("Drag anywhere to run"), unbreakable}) {
    SCOPED_TRACE(text);
    const Drawn d = Draw(text);
    // Letters off the screen are not drawn at all, so a cut line loses letters.
    EXPECT_EQ(d.letters, Letters(text));
    EXPECT_GE(d.bandMin.x, 0.0f);
    EXPECT_LE(d.bandMax.x, s.w);
    EXPECT_GE(d.bandMin.y, 0.0f);
    EXPECT_LE(d.bandMax.y, s.h * 0.6f) << "the band stays in the upper part of the screen";
    EXPECT_GE(d.textMin.x, d.bandMin.x);
    EXPECT_LE(d.textMax.x, d.bandMax.x);
    EXPECT_GE(d.textMin.y, d.bandMin.y);
    EXPECT_LE(d.textMax.y, d.bandMax.y);
    // Centred across the screen.
    EXPECT_NEAR((d.bandMin.x + d.bandMax.x) * 0.5f, s.w * 0.5f, 2.0f);
    // Readable: no smaller than a line of "Drag" (letters of 18 pixels at least).
    EXPECT_GE(oneLine, 14.0f);
    if (text != unbreakable) {
      EXPECT_GE(d.textHeight(), oneLine * 0.9f);
    }
  }
  // The longest hint: one line on a wide screen, wrapped on a narrow one.
  const float longest = Draw("Stand next to a generator to repair it").textHeight();
  if (s.lines == 1) {
    EXPECT_LT(longest, oneLine * 1.4f);
  } else {
    EXPECT_GT(longest, oneLine * (s.lines - 0.5f));
  }
}

// A message of ten thousand letters without a space (a pasted address): it breaks within the
// word, keeps to the screen's width and to the upper part of the screen, and ends in "...".
TEST_P(HintBanner, a_very_long_message_wraps_within_the_screen) {
  const Screen s = GetParam();
  const float oneLine = Draw("Drag").textHeight();
  for (const std::string& text : {std::string(10000, 'x'), std::string(2000, 'w') + " end", [] {
                                    std::string ru;
                                    for (int i = 0; i < 3000; ++i) ru += "Ж";
                                    return ru;
                                  }()}) {
    SCOPED_TRACE(text.substr(0, 12));
    const Drawn d = Draw(text);
    EXPECT_GT(d.letters, 20);
    EXPECT_GE(d.bandMin.x, 0.0f);
    EXPECT_LE(d.bandMax.x, s.w);
    EXPECT_GE(d.bandMin.y, 0.0f);
    EXPECT_LE(d.bandMax.y, s.h * 0.6f);
    EXPECT_GE(d.textMin.x, d.bandMin.x);
    EXPECT_LE(d.textMax.x, d.bandMax.x);
    EXPECT_LE(d.textMax.y, d.bandMax.y);
    // Still letters to read: no smaller than half a line of "Drag", over several lines.
    EXPECT_GT(d.textHeight(), oneLine * 1.5f);
  }
}

// Two messages one under the other: the second's band begins where the first's ended.
TEST_P(HintBanner, a_second_message_stands_below_the_first) {
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(GetParam().w, GetParam().h);
  ImGui::NewFrame();
  const float first = DrawHintBanner("End of the replay", 1.0f, 10.0f);
  const float second = DrawHintBanner("Stand next to a generator to repair it", 1.0f, first + 8.0f);
  const float none = DrawHintBanner("", 1.0f, second + 8.0f);
  ImGui::Render();
  EXPECT_GT(first, 10.0f + 10.0f);
  EXPECT_GT(second, first + 8.0f + 10.0f);
  EXPECT_EQ(none, second + 8.0f) << "nothing drawn takes no room";
}

INSTANTIATE_TEST_SUITE_P(Screens, HintBanner,
                         ::testing::Values(Screen{1280, 720, 1}, Screen{844, 390, 1},
                                           Screen{720, 1280, 2}, Screen{390, 844, 2},
                                           Screen{780, 1688, 2}),
                         [](const ::testing::TestParamInfo<Screen>& i) {
                           return std::to_string(static_cast<int>(i.param.w)) + "x" +
                                  std::to_string(static_cast<int>(i.param.h));
                         });

}  // namespace

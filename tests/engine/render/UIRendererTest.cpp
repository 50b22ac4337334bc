// The UI model drawn into a headless ImGui context (no window, no GL): where fills cut their
// shapes, how a held button and a hidden world marker look, and that labels have their
// Cyrillic letters.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "engine/camera/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/render/UIRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "tests/support/HeadlessImGui.h"
#include "tests/support/ParamName.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fb::render::UIRenderer;

// A canvas at its reference size, one 200 x 200 red image in the middle of the screen, a main
// camera at the origin looking along +z, and two marker targets: ahead and behind it.
const char* kScene = R"({"objects": [
  {"id": "cam", "name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
  {"id": "ahead", "name": "Ahead", "position": [0, 0, 10]},
  {"id": "behind", "name": "Behind", "position": [0, 0, -10]},
  {"id": "canvas", "name": "Canvas", "components": [
    {"type": "Canvas", "referenceResolution": [1280, 720]},
    {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
   "children": [
    {"id": "img", "name": "Img", "components": [
      {"type": "RectTransform", "sizeDelta": [200, 200]},
      {"type": "Image", "sprite": "circle", "color": [1, 0, 0, 1]},
      {"type": "Button"}]},
    {"id": "marker", "name": "Marker", "active": false, "components": [
      {"type": "RectTransform", "sizeDelta": [40, 40]},
      {"type": "Image", "sprite": "", "color": [0, 0, 1, 1], "followTarget": "@ahead"}]},
    {"id": "label", "name": "Label", "active": false, "components": [
      {"type": "RectTransform", "sizeDelta": [600, 100]},
      {"type": "Text", "text": "ПОБЕДА", "fontSize": 60}]}]}]})";

class UIDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ctx.LoadText(kScene));
    fb::Screen::SetSize(1280, 720);
    _imgui = fbtest::CreateHeadlessImGui();
    std::string error;
    ASSERT_TRUE(UIRenderer::LoadFonts(error)) << error;
    fbtest::BuildFonts();
  }
  void TearDown() override { ImGui::DestroyContext(_imgui); }

  struct Vertex {
    float x, y;  // ImGui display units: origin top left
    int r, g, b, a;
  };
  std::vector<Vertex> Draw() {
    ImGui::NewFrame();
    ui.Draw(ctx.scene(), 1280, 720);
    ImGui::Render();
    std::vector<Vertex> out;
    for (const ImDrawVert& v : ImGui::GetBackgroundDrawList()->VtxBuffer)
      out.push_back({v.pos.x, v.pos.y, static_cast<int>(v.col & 0xFF),
                     static_cast<int>((v.col >> 8) & 0xFF), static_cast<int>((v.col >> 16) & 0xFF),
                     static_cast<int>(v.col >> 24)});
    return out;
  }
  static std::vector<Vertex> Reds(const std::vector<Vertex>& v) {
    std::vector<Vertex> out;
    for (const Vertex& x : v)
      if (x.a > 200 && x.r > 100 && x.g < 30 && x.b < 30) out.push_back(x);
    return out;
  }
  fb::Image* image() { return ctx.Get<fb::Image>("Img"); }

  fbtest::SceneTestContext ctx;
  UIRenderer ui;
  ImGuiContext* _imgui = nullptr;
};

// Each row: a fill and the part of the 200 x 200 circle around (640, 360) it may cover.
struct FillCase {
  const char* name;
  fb::Image::FillMethod method;
  float amount;
  float minX, maxX, minY, maxY;  // display units, y down
};
std::ostream& operator<<(std::ostream& os, const FillCase& c) { return os << c.name; }

class UIFill : public UIDraw, public ::testing::WithParamInterface<FillCase> {};

TEST_P(UIFill, cuts_the_shape_to_its_fill) {
  const FillCase& c = GetParam();
  image()->fillMethod = c.method;
  image()->fillAmount = c.amount;
  std::vector<Vertex> reds = Reds(Draw());
  ASSERT_FALSE(reds.empty());
  float lo = 1e9f, hi = -1e9f;
  for (const Vertex& v : reds) {
    EXPECT_GE(v.x, c.minX - 1.5f) << "at (" << v.x << ", " << v.y << ")";
    EXPECT_LE(v.x, c.maxX + 1.5f) << "at (" << v.x << ", " << v.y << ")";
    EXPECT_GE(v.y, c.minY - 1.5f) << "at (" << v.x << ", " << v.y << ")";
    EXPECT_LE(v.y, c.maxY + 1.5f) << "at (" << v.x << ", " << v.y << ")";
    lo = std::min(lo, v.x);
    hi = std::max(hi, v.x);
  }
  // The kept part reaches across its whole allowed span.
  EXPECT_LT(lo, c.minX + 5);
  EXPECT_GT(hi, c.maxX - 5);
}

INSTANTIATE_TEST_SUITE_P(
    Fills, UIFill,
    ::testing::Values(
        // Radial fills sweep clockwise from the top: a quarter is the upper right quadrant.
        FillCase{"RadialQuarter", fb::Image::FillMethod::Radial, 0.25f, 640, 740, 260, 360},
        FillCase{"RadialHalf", fb::Image::FillMethod::Radial, 0.5f, 640, 740, 260, 460},
        // Horizontal fills grow from the left.
        FillCase{"HorizontalHalf", fb::Image::FillMethod::Horizontal, 0.5f, 540, 640, 260, 460},
        // Stored values outside [0, 1] are drawn clamped.
        FillCase{"OverFull", fb::Image::FillMethod::Horizontal, 7.0f, 540, 740, 260, 460}),
    fbtest::ParamName());

TEST_F(UIDraw, an_empty_fill_draws_nothing) {
  image()->fillMethod = fb::Image::FillMethod::Radial;
  image()->fillAmount = -0.5f;
  EXPECT_TRUE(Reds(Draw()).empty());
}

TEST_F(UIDraw, a_held_button_is_drawn_darker) {
  std::vector<Vertex> normal = Reds(Draw());
  ASSERT_FALSE(normal.empty());
  EXPECT_EQ(normal[0].r, 255);
  ctx.Get<fb::Button>("Img")->_pressed = true;
  std::vector<Vertex> held = Reds(Draw());
  ASSERT_FALSE(held.empty());
  EXPECT_LT(held[0].r, 200);
}

TEST_F(UIDraw, a_world_marker_sits_on_its_target_and_hides_behind_the_camera) {
  ctx.Find("Img")->SetActive(false);
  ctx.Find("Marker")->SetActive(true);
  auto blues = [&] {
    std::vector<Vertex> out;
    for (const Vertex& v : Draw())
      if (v.a > 200 && v.b > 200 && v.r < 30) out.push_back(v);
    return out;
  };
  std::vector<Vertex> ahead = blues();
  ASSERT_FALSE(ahead.empty());
  for (const Vertex& v : ahead) {
    EXPECT_NEAR(v.x, 640, 21);  // straight ahead: the middle of the screen
    EXPECT_NEAR(v.y, 360, 21);
  }
  ctx.Get<fb::Image>("Marker")->followTarget = ctx.Find("Behind");
  EXPECT_TRUE(blues().empty()) << "a target behind the camera must not show mirrored in front";
}

TEST_F(UIDraw, labels_carry_their_cyrillic_letters) {
  for (unsigned c :
       {0x41Fu, 0x41Eu, 0x411u, 0x415u, 0x414u, 0x410u, 0x42Bu, 0x428u})  // ПОБЕДА, Ы, Ш
    EXPECT_TRUE(UIRenderer::HasGlyph(c)) << "no glyph for U+" << std::hex << c;
  ctx.Find("Img")->SetActive(false);
  ctx.Find("Label")->SetActive(true);
  std::vector<Vertex> v = Draw();
  // Six letters, each a quad, and each with its shadow.
  EXPECT_GE(v.size(), 6u * 4u * 2u);
}

}  // namespace

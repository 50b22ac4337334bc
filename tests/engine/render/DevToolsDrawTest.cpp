// The overlay and the inspector drawn into a headless ImGui context (no window, no GL): what
// lands in the background draw list, and that drawing every object of the real map keeps
// ImGui's stacks balanced (the library checks them at the end of each frame).
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "engine/camera/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/render/DebugOverlay.h"
#include "engine/render/PropertyPanel.h"
#include "engine/runtime/SceneManager.h"
#include "tests/support/HeadlessImGui.h"
#include "tests/support/ParamName.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fb::DebugAgentView;

class HeadlessImGui : public ::testing::Test {
 protected:
  void SetUp() override {
    fb::Screen::SetSize(1280, 720);
    _imgui = fbtest::CreateHeadlessImGui();
    fbtest::BuildFonts();
  }
  void TearDown() override { ImGui::DestroyContext(_imgui); }

  // One ImGui frame around `draw`; returns the background list's vertex colours.
  std::vector<ImU32> Frame(const std::function<void()>& draw) {
    ImGui::NewFrame();
    draw();
    ImGui::Render();
    std::vector<ImU32> cols;
    const ImDrawList* dl = ImGui::GetBackgroundDrawList();
    for (const ImDrawVert& v : dl->VtxBuffer) cols.push_back(v.col);
    return cols;
  }
  // Opaque-ish vertices whose colour is dominated by one channel (0 red, 1 green+blue, 2 blue).
  static int Count(const std::vector<ImU32>& cols,
                   const std::function<bool(int r, int g, int b, int a)>& pred) {
    int n = 0;
    for (ImU32 c : cols)
      n += pred(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF), static_cast<int>(c >> 24));
    return n;
  }
  static bool Red(int r, int g, int b, int a) { return a > 0 && r > 200 && g < 80 && b < 80; }
  static bool Blue(int r, int g, int b, int a) { return a > 0 && b > 200 && r < 100 && g < 160; }
  static bool Cyan(int r, int g, int b, int a) { return a > 0 && r < 80 && g > 150 && b > 150; }

  // A main camera at `pos` turned by `euler` degrees.
  fb::Camera* MakeCamera(fb::Scene& scene, glm::vec3 pos, glm::vec3 euler) {
    fb::GameObject* go = scene.CreateGameObject("Cam");
    go->SetTag("MainCamera");
    go->transform().SetPosition(pos);
    go->transform().SetEulerAngles(euler);
    return go->AddComponent<fb::Camera>();
  }

  static DebugAgentView Agent(glm::vec3 pos, bool following) {
    DebugAgentView a;
    a.name = "Kid";
    a.position = pos;
    a.heading = {1, 0, 0};
    a.followingPath = following;
    a.corner = pos + glm::vec3(0, 0, 3);
    if (following) a.path = {a.corner, a.corner + glm::vec3(2, 0, 0)};
    a.task = "SearchGenerator";
    a.info = {"Here1 2", "", "True"};
    return a;
  }

  fbtest::SceneTestContext ctx;

 private:
  ImGuiContext* _imgui = nullptr;
};

TEST_F(HeadlessImGui, an_agent_on_a_path_shows_its_red_corner_and_blue_heading) {
  MakeCamera(ctx.Empty(), {0, 2, -8}, {10, 0, 0});
  const auto cols = Frame([] { fb::DrawOverlay({0.016f, 12}, {Agent({0, 0, 0}, true)}, false); });
  EXPECT_GT(Count(cols, Red), 0);
  EXPECT_GT(Count(cols, Blue), 0);
}

TEST_F(HeadlessImGui, an_agent_without_a_path_shows_only_its_heading) {
  MakeCamera(ctx.Empty(), {0, 2, -8}, {10, 0, 0});
  const auto cols = Frame([] { fb::DrawOverlay({0.016f, 12}, {Agent({0, 0, 0}, false)}, false); });
  EXPECT_EQ(Count(cols, Red), 0);
  EXPECT_GT(Count(cols, Blue), 0);
}

TEST_F(HeadlessImGui, an_agent_behind_the_camera_draws_nothing) {
  MakeCamera(ctx.Empty(), {0, 2, -8}, {10, 0, 0});
  const auto cols = Frame([] { fb::DrawOverlay({0.016f, 12}, {Agent({0, 0, -20}, true)}, false); });
  EXPECT_EQ(Count(cols, Red), 0);
  EXPECT_EQ(Count(cols, Blue), 0);
}

TEST_F(HeadlessImGui, without_a_main_camera_only_the_panel_is_drawn) {
  ctx.Empty();
  const auto cols = Frame([] { fb::DrawOverlay({0.016f, 3}, {Agent({0, 0, 0}, true)}, true); });
  EXPECT_TRUE(cols.empty());
}

TEST_F(HeadlessImGui, the_navmesh_is_drawn_only_when_asked) {
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [
    {"name": "Ground", "position": [0, -0.5, 0],
     "components": [{"type": "BoxCollider", "size": [10, 1, 10]}, {"type": "NavMeshSurface"}]}]})"));
  MakeCamera(ctx.scene(), {0, 15, 0}, {90, 0, 0});
  const auto off = Frame([] { fb::DrawOverlay({0.016f, 3}, {}, false); });
  const auto on = Frame([] { fb::DrawOverlay({0.016f, 3}, {}, true); });
  EXPECT_EQ(Count(off, Cyan), 0);
  EXPECT_GT(Count(on, Cyan), 0);
}

// F3 and F4 pressed from the start, in order; what the frame after them draws.
struct KeysCase {
  const char* name;
  std::vector<const char*> keys;
  bool panel, path, mesh;  // the overlay's panel window, an agent's red corner, the mesh
};
std::ostream& operator<<(std::ostream& os, const KeysCase& c) { return os << c.name; }

class DebugKeys : public HeadlessImGui, public ::testing::WithParamInterface<KeysCase> {};

TEST_P(DebugKeys, each_key_shows_its_own_view) {
  const KeysCase& c = GetParam();
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [
    {"name": "Ground", "position": [0, -0.5, 0],
     "components": [{"type": "BoxCollider", "size": [10, 1, 10]}, {"type": "NavMeshSurface"}]}]})"));
  MakeCamera(ctx.scene(), {0, 15, 0}, {90, 0, 0});
  fb::DebugViews views;
  for (const char* key : c.keys) views.Press(std::string(key) == "F3", std::string(key) == "F4");
  const auto cols = Frame([&] {
    fb::DrawDebugViews(views, {0.016f, 3}, {Agent({0, 0, 0}, true)});
  });
  EXPECT_EQ(ImGui::FindWindowByName("Debug overlay") != nullptr &&
                ImGui::FindWindowByName("Debug overlay")->Active,
            c.panel);
  EXPECT_EQ(Count(cols, Red) > 0, c.path);
  EXPECT_EQ(Count(cols, Cyan) > 0, c.mesh);
}

INSTANTIATE_TEST_SUITE_P(
    Overlay, DebugKeys,
    ::testing::Values(KeysCase{"nothing_pressed", {}, false, false, false},
                      KeysCase{"F3_the_overlay_with_paths", {"F3"}, true, true, false},
                      KeysCase{"F4_the_mesh_alone", {"F4"}, false, false, true},
                      KeysCase{"F3_and_F4_both", {"F3", "F4"}, true, true, true},
                      KeysCase{"F3_twice_closes_it", {"F3", "F3"}, false, false, false},
                      KeysCase{"F4_twice_hides_the_mesh", {"F3", "F4", "F4"}, true, true, false}),
    fbtest::ParamName());

struct DiagnosticCase {
  const char* name;
  std::string raw, shown;
};
std::ostream& operator<<(std::ostream& os, const DiagnosticCase& c) { return os << c.name; }
class ReadableDiagnostic : public ::testing::TestWithParam<DiagnosticCase> {};

TEST_P(ReadableDiagnostic, reads_as_a_person_would_write_it) {
  EXPECT_EQ(fb::ReadableDiagnostic(GetParam().raw), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Overlay, ReadableDiagnostic,
    ::testing::Values(
        // A search that found nothing keeps its running best: the largest float.
        DiagnosticCase{"no_best_yet", "Here1 3.4028235e+38 (1.00, 0.00, 2.00)",
                       "Here1 none (1.00, 0.00, 2.00)"},
        DiagnosticCase{"negative_none", "-3.4028235e+38 4", "none 4"},
        DiagnosticCase{"long_fraction", "0.5(0.33333334) 12.987654", "0.50(0.33) 12.99"},
        DiagnosticCase{"small_exponent", "1.5e-05 left", "0.00 left"},
        DiagnosticCase{"whole_numbers_and_names_stay", "Kid2 3 G5 gzNW x1.5",
                       "Kid2 3 G5 gzNW x1.5"},
        DiagnosticCase{"words_stay", "True False", "True False"}),
    fbtest::ParamName());

struct ScreenCase {
  const char* name;
  glm::vec2 topLeft, kept;
};
std::ostream& operator<<(std::ostream& os, const ScreenCase& c) { return os << c.name; }
class KeepOnScreen : public ::testing::TestWithParam<ScreenCase> {};

// A 100 x 40 label on a 1280 x 720 display.
TEST_P(KeepOnScreen, moves_a_label_the_least_it_must) {
  const glm::vec2 got = fb::KeepOnScreen(GetParam().topLeft, {100, 40}, {1280, 720});
  EXPECT_FLOAT_EQ(got.x, GetParam().kept.x);
  EXPECT_FLOAT_EQ(got.y, GetParam().kept.y);
}

INSTANTIATE_TEST_SUITE_P(
    Overlay, KeepOnScreen,
    ::testing::Values(ScreenCase{"inside_stays", {300, 200}, {300, 200}},
                      ScreenCase{"off_the_top", {300, -55}, {300, 0}},
                      ScreenCase{"off_the_left", {-30, 200}, {0, 200}},
                      ScreenCase{"off_the_right", {1250, 200}, {1180, 200}},
                      ScreenCase{"off_the_bottom_right", {1275, 710}, {1180, 680}},
                      ScreenCase{"exactly_at_the_edge", {1180, 680}, {1180, 680}}),
    fbtest::ParamName());

TEST_F(HeadlessImGui, a_closed_inspector_draws_no_window) {
  fb::Scene& scene = ctx.Empty();
  bool open = false;
  Frame([&] { fb::DrawInspector(scene, &open); });
  EXPECT_EQ(ImGui::GetDrawData()->CmdListsCount, 0);
  open = true;
  Frame([&] { fb::DrawInspector(scene, &open); });
  EXPECT_GT(ImGui::GetDrawData()->CmdListsCount, 0);
  EXPECT_TRUE(open);
}

TEST_F(HeadlessImGui, the_selection_is_forgotten_when_its_object_goes) {
  fb::Scene& scene = ctx.Empty();
  fb::GameObject* go = scene.CreateGameObject("Doomed");
  fb::SelectInInspector(go);
  EXPECT_EQ(fb::InspectorSelection(), go);
  scene.Destroy(go);
  ctx.Step(1);
  EXPECT_EQ(fb::InspectorSelection(), nullptr);
  bool open = true;
  Frame([&] { fb::DrawInspector(scene, &open); });  // nothing selected: no dangling read
  fb::SelectInInspector(nullptr);
}

}  // namespace

// The overlay and the inspector drawn into a headless ImGui context (no window, no GL): what
// lands in the background draw list, and that drawing every object of the real map keeps
// ImGui's stacks balanced (the library checks them at the end of each frame).
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "engine/camera/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/render/DebugOverlay.h"
#include "engine/render/PropertyPanel.h"
#include "engine/runtime/SceneManager.h"
#include "tests/support/HeadlessImGui.h"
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

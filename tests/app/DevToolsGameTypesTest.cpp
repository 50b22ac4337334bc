// Inspector edits on the game's own types: what the engine's field editing offers and writes
// for them (engine/serial/FieldEdit.h) and what the inspector draws of them
// (engine/render/PropertyPanel.h). The engine's tests of the same code use test types only.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <imgui.h>

#include "engine/camera/Camera.h"
#include "engine/render/PropertyPanel.h"
#include "engine/runtime/SceneManager.h"
#include "engine/serial/FieldEdit.h"
#include "engine/serial/Registry.h"
#include "game/core/GameController.h"
#include "game/scenery/TreeSwinger.h"
#include "tests/support/HeadlessImGui.h"
#include "tests/support/SceneTestContext.h"

namespace {

TEST(DevToolsEdit, the_match_controller_offers_its_start_button) {
  fbtest::SceneTestContext ctx;
  const auto buttons = fb::EditorButtons(fb::TypeOf<fb::GameController>());
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons[0]->name, "StartGame");
  EXPECT_EQ(buttons[0]->arg, fb::ArgKind::None);
}

// The tree swinger redraws its trees in OnValidate: an edit through the inspector must reach
// the records, clamped to the slider's range.
TEST(DevToolsTreeSwinger, an_edit_redraws_the_trees_with_the_clamped_value) {
  fbtest::SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [
    {"name": "Forest", "components": [{"type": "TreeSwinger", "swingSpeedX": 1.5, "swingMaxAngleX": 5}],
     "children": [{"name": "Tree1"}, {"name": "Tree2"}]}]})"));
  ctx.Step(1);
  auto* swinger = ctx.Get<fb::TreeSwinger>("Forest");
  ASSERT_NE(swinger, nullptr);
  ASSERT_EQ(swinger->Trees().size(), 2u);
  const fb::FieldInfo* f = fb::TypeOf<fb::TreeSwinger>().FindField("swingSpeedX");
  ASSERT_NE(f, nullptr);

  EXPECT_TRUE(fb::EditField(*swinger, *f, 7.0f));
  EXPECT_FLOAT_EQ(swinger->swingSpeedX, 3.0f);
  for (const auto& tree : swinger->Trees()) EXPECT_FLOAT_EQ(tree.speedX, 3.0f);
}

// One headless ImGui context (no window, no GL) around each test, as in the render tests.
class HeadlessImGui : public ::testing::Test {
 protected:
  void SetUp() override {
    fb::Screen::SetSize(1280, 720);
    _imgui = fbtest::CreateHeadlessImGui();
    fbtest::BuildFonts();
  }
  void TearDown() override { ImGui::DestroyContext(_imgui); }
  void Frame(const std::function<void()>& draw) {
    ImGui::NewFrame();
    draw();
    ImGui::Render();
  }

  fbtest::SceneTestContext ctx;

 private:
  ImGuiContext* _imgui = nullptr;
};

// Every object of the map, every field kind the game registers: each selected and drawn for a
// frame, the hierarchy opened down to it. ImGui aborts on an unbalanced stack; a widget of the
// wrong kind for a field throws.
TEST_F(HeadlessImGui, every_object_of_the_map_can_be_inspected) {
  const fb::LoadResult loaded = fb::SceneManager::LoadImmediately("Game2");
  ASSERT_TRUE(loaded) << loaded.error.message();
  fb::Scene& scene = *fb::SceneManager::active();
  ctx.Step(1);
  std::vector<fb::GameObject*> objects;
  scene.ForEachObject([&](fb::GameObject& go) { objects.push_back(&go); });
  ASSERT_FALSE(objects.empty());
  bool open = true;
  for (fb::GameObject* go : objects) {
    fb::SelectInInspector(go);
    EXPECT_NO_THROW(Frame([&] { fb::DrawInspector(scene, &open); })) << go->name();
  }
  fb::SelectInInspector(nullptr);
}

}  // namespace

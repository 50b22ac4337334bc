// Editor buttons: the marker attribute reaches the method table, and the match controller's
// start without a side is offered as a button.
#include <gtest/gtest.h>

#include "engine/core/Behaviour.h"
#include "engine/serial/Registry.h"
#include "game/core/GameController.h"
#include "game/scenery/EditorButtonAttribute.h"
#include "tests/support/SceneTestContext.h"

namespace {

struct Tool : fb::Behaviour {
  void Bake() {}
  void Clear() {}
};

TEST(EditorButton, attribute_text_and_info_flag_reach_the_method_table) {
  fb::MarkEditorButton(fb::MarkEditorButton(fb::Register<Tool>("EditorButtonTestTool").Method("Bake", &Tool::Bake),
                                            fb::EditorButtonAttribute("Bake all", false))
                           .Method("Clear", &Tool::Clear),
                       fb::EditorButtonAttribute());

  const fb::MethodInfo* bake = fb::TypeOf<Tool>().FindMethod("Bake");
  ASSERT_NE(bake, nullptr);
  EXPECT_TRUE(bake->editorButton);
  EXPECT_EQ(bake->buttonText, "Bake all");
  EXPECT_FALSE(bake->buttonShowInfo);
  // A default attribute: the method's own name as label, info shown.
  const fb::MethodInfo* clear = fb::TypeOf<Tool>().FindMethod("Clear");
  ASSERT_NE(clear, nullptr);
  EXPECT_TRUE(clear->editorButton);
  EXPECT_EQ(clear->buttonText, "");
  EXPECT_TRUE(clear->buttonShowInfo);
}

TEST(EditorButton, match_controller_offers_its_start_without_a_side_as_a_button) {
  fbtest::RegisterAll();
  const fb::TypeInfo* type = fb::ComponentRegistry::Find("GameController");
  ASSERT_NE(type, nullptr);
  const fb::MethodInfo* start = type->FindMethod("StartGame");
  ASSERT_NE(start, nullptr);
  EXPECT_TRUE(start->editorButton);
  EXPECT_EQ(start->arg, fb::ArgKind::None) << "the button is for the variant without arguments";
}

}  // namespace

// Editor buttons: the marker attribute reaches the method table, and the match controller's
// start without a side is offered as a button.
#include <gtest/gtest.h>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/serial/Registry.h"
#include "game/core/GameController.h"
#include "game/scenery/ButtonCounter.h"
#include "game/scenery/ButtonMessage.h"
#include "game/scenery/EditorButtonAttribute.h"
#include "tests/support/SceneTestContext.h"

namespace {

// The methods do nothing because the test reads only their table entries and never invokes them.
struct Tool : fb::Behaviour {
  void Bake() {}
  void Clear() {}
};

// The calls nest because each mark applies to the method registered just before it: Bake is added
// and marked, then Clear is added to the same registration and marked by the outer call. Adding
// both methods first would put both marks on Clear.
TEST(EditorButton, attribute_text_and_info_flag_reach_the_method_table) {
  fb::MarkEditorButton(
      fb::MarkEditorButton(fb::Register<Tool>("EditorButtonTestTool").Method("Bake", &Tool::Bake),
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
  // No scene context is created here, so the component types have to be registered before the
  // lookup by name.
  fbtest::RegisterAll();
  const fb::TypeInfo* type = fb::ComponentRegistry::Find("GameController");
  ASSERT_NE(type, nullptr);
  const fb::MethodInfo* start = type->FindMethod("StartGame");
  ASSERT_NE(start, nullptr);
  EXPECT_TRUE(start->editorButton);
  // The name alone does not tell the variants apart, so the argument kind proves that the lookup
  // found the one a button can call with nothing to pass.
  EXPECT_EQ(start->arg, fb::ArgKind::None) << "the button is for the variant without arguments";
}

}  // namespace

// The two components made for trying the buttons: every button runs its method through the
// method table, as the inspector does.
TEST(EditorButton, the_counter_and_the_message_buttons_run_their_methods) {
  fbtest::SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [
      {"id": "a", "name": "Counter", "components": [{"type": "ButtonCounter"}]},
      {"id": "b", "name": "Talker", "components": [{"type": "ButtonMessage", "message": "Lights on"}]}]})"));
  // A failed assertion leaves only this lambda, not the test, so later presses still run. The type
  // name must be registered, because the result of Find is used unchecked. The empty argument is
  // valid only for methods of kind None, which is asserted before the call.
  auto press = [&](fb::Behaviour* c, const char* type, const char* method) {
    const fb::MethodInfo* m = fb::ComponentRegistry::Find(type)->FindMethod(method);
    ASSERT_NE(m, nullptr) << method;
    ASSERT_TRUE(m->editorButton) << method;
    ASSERT_EQ(m->arg, fb::ArgKind::None) << method;
    m->invoke(c, fb::MethodArg{});
  };
  auto* counter = ctx.Get<fb::ButtonCounter>("Counter");
  auto* talker = ctx.Get<fb::ButtonMessage>("Talker");
  ASSERT_NE(counter, nullptr);
  ASSERT_NE(talker, nullptr);
  press(counter, "ButtonCounter", "Press");
  press(counter, "ButtonCounter", "Press");
  EXPECT_TRUE(ctx.log->Contains("Pressed 1 time"));
  EXPECT_TRUE(ctx.log->Contains("Pressed 2 times"));
  press(counter, "ButtonCounter", "Reset");
  press(counter, "ButtonCounter", "Press");
  // The counts run 1, 2, reset, 1, so the singular text is logged twice while the counter ends at
  // 1. The earlier lines stay in the log, which is why this counts them instead of asking whether
  // the text is present.
  EXPECT_EQ(ctx.log->Count("Pressed 1 time"), 2u) << "Reset starts the count again";
  EXPECT_EQ(counter->presses, 1);
  EXPECT_FALSE(fb::ComponentRegistry::Find("ButtonCounter")->FindMethod("Reset")->buttonShowInfo);

  // The text logged is the "message" value from the scene, so this also shows that the loaded
  // field reaches the method.
  press(talker, "ButtonMessage", "Say");
  EXPECT_TRUE(ctx.log->Contains("Lights on"));
  press(talker, "ButtonMessage", "ToggleObject");
  EXPECT_FALSE(ctx.Find("Talker")->activeSelf());
  // The object is inactive at this point. The method table calls the method directly, so the
  // button can still bring its own object back.
  press(talker, "ButtonMessage", "ToggleObject");
  EXPECT_TRUE(ctx.Find("Talker")->activeSelf());
}

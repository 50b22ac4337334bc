// The editor metadata that registration leaves in a type's method table.
#include <gtest/gtest.h>

#include "engine/core/Behaviour.h"
#include "engine/serial/Registry.h"

namespace {

struct Panelish : fb::Behaviour {
  int opened = 0;
  void Open() { ++opened; }
  void Close() {}
  void Reset() {}
};

// A missing name is reported but the test goes on with an empty entry, which is static because the
// returned reference must outlive the call.
const fb::MethodInfo& MethodOf(const char* name) {
  const fb::MethodInfo* m = fb::TypeOf<Panelish>().FindMethod(name);
  EXPECT_NE(m, nullptr) << name;
  static const fb::MethodInfo none;
  return m ? *m : none;
}

TEST(RegistryEditorButtons, mark_only_the_method_declared_last_and_keep_label_and_info_flag) {
  // Close stands unmarked between two marked methods, so a mark landing on the wrong neighbour
  // would show.
  fb::Register<Panelish>("RegistryTestPanelish")
      .Method("Open", &Panelish::Open)
      .EditorButton("Open now", false)
      .Method("Close", &Panelish::Close)
      .Method("Reset", &Panelish::Reset)
      .EditorButton();

  const fb::MethodInfo& open = MethodOf("Open");
  EXPECT_TRUE(open.editorButton);
  EXPECT_EQ(open.buttonText, "Open now");
  EXPECT_FALSE(open.buttonShowInfo);

  EXPECT_FALSE(MethodOf("Close").editorButton);

  const fb::MethodInfo& reset = MethodOf("Reset");
  EXPECT_TRUE(reset.editorButton);
  // Without arguments, the button gets an empty label and shows its info.
  EXPECT_EQ(reset.buttonText, "");
  EXPECT_TRUE(reset.buttonShowInfo);

  // The button calls the method it marks.
  Panelish p;
  // Open takes no parameter, so an empty argument is enough.
  open.invoke(&p, fb::MethodArg{});
  EXPECT_EQ(p.opened, 1);
}

}  // namespace

// Inspector edits through the field tables: what is written, what is refused, and that every
// edit runs the component's OnValidate hook exactly once. No ImGui needed.
#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/serial/FieldEdit.h"
#include "engine/serial/Registry.h"
#include "tests/support/ParamName.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fb::FieldValue;

// Holds one field for each kind of value the edit functions treat differently, plus two counters
// the tests read directly. The defaults are part of the expectations: refused and unchanged rows
// in the tables below compare against them, so a changed default needs its rows changed too.
struct Probe : fb::Behaviour {
  enum class Mode : int { Off, Slow, Fast };
  bool flag = false;
  int count = 0;
  int ranged = 5;
  float speed = 1.0f;
  float tuned = 0.5f;
  float clock = 30.0f;  // a limit above 0, like a match clock
  int steps = 5;
  std::string label = "a";
  glm::vec2 size{1.0f, 1.0f};
  glm::vec3 offset{0.0f};
  glm::vec4 tint{1.0f};
  Mode mode = Mode::Off;
  float secret = 0.0f;
  fb::Ref<fb::GameObject> other;
  std::vector<float> weights{1.0f, 2.0f, 3.0f};
  std::vector<fb::Ref<fb::GameObject>> others;
  fb::SceneEvent<> onPing;

  // These two counters are left out of the registration, so no edit can reach them; only the hook
  // and the methods below change them.
  int validated = 0;
  int pressed = 0;
  void OnValidate() { ++validated; }
  void Press() { ++pressed; }
  void Take(int n) { pressed += n; }
  void Unmarked() { ++pressed; }
};

// A component without an OnValidate hook.
struct Plain : fb::Behaviour {
  float value = 0.0f;
};

// Runs before each test, but the function-local static lets the registration happen once per
// process.
void RegisterProbes() {
  static bool done = [] {
    // Range, ExclusiveMin, Hidden and the other modifiers apply to the Field or Method named just
    // before them, so the order of this chain matters: a Range moved down one entry would limit a
    // different field.
    fb::Register<Probe>("FieldEditProbe")
        .Field("flag", &Probe::flag)
        .Field("count", &Probe::count)
        .Field("ranged", &Probe::ranged)
        .Range(0, 10)
        .Field("speed", &Probe::speed)
        .Field("tuned", &Probe::tuned)
        .Range(0.001f, 3.0f)
        .Header("Tuning")
        .Tooltip("How fast")
        .Field("clock", &Probe::clock)
        .Range(0, 100)
        .ExclusiveMin()
        .Field("steps", &Probe::steps)
        .Range(0, 10)
        .ExclusiveMin()
        .Field("label", &Probe::label)
        .Field("size", &Probe::size)
        .Field("offset", &Probe::offset)
        .Field("tint", &Probe::tint)
        .Field("mode", &Probe::mode)
        .EnumNames({"Off", "Slow", "Fast"})
        .Field("secret", &Probe::secret)
        .Hidden()
        .Field("other", &Probe::other)
        .Field("weights", &Probe::weights)
        .Field("others", &Probe::others)
        .Field("onPing", &Probe::onPing)
        .Method("Press", &Probe::Press)
        .EditorButton("Press me")
        .Method("Take", &Probe::Take)
        .EditorButton()
        .Method("Unmarked", &Probe::Unmarked);
    fb::Register<Plain>("FieldEditPlain").Field("value", &Plain::value);
    // The result only gives the static something to be initialised with; the cast to void below
    // keeps it from being reported as unused.
    return true;
  }();
  (void)done;
}

// GoogleTest builds a new fixture for each test, so every test and every table row starts from a
// new Probe with its default values.
class FieldEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterProbes();
    fb::GameObject* go = ctx.Empty().CreateGameObject("Probe");
    probe = go->AddComponent<Probe>();
    probe->validated = 0;  // whatever loading did, count only the edits
  }
  // The name must be one registered above. EXPECT is used because ASSERT returns without a value
  // and so does not compile in a function that returns a reference.
  const fb::FieldInfo& Field(const char* name) {
    const fb::FieldInfo* f = fb::TypeOf<Probe>().FindField(name);
    EXPECT_NE(f, nullptr) << name;
    return *f;
  }
  fbtest::SceneTestContext ctx;
  Probe* probe = nullptr;
};

// The C++ type of a literal picks the alternative held in value: 2 is an int, 2.0f a float.
// Refused rows depend on that, and their stored value repeats the default.
struct EditRow {
  const char* name;
  const char* field;
  FieldValue value;
  bool applied;
  FieldValue stored;  // the field's value after the edit
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of the struct's raw bytes.
void PrintTo(const EditRow& row, std::ostream* os) { *os << row.name; }

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the one from FieldEdit.
class FieldEditRows : public FieldEdit, public ::testing::WithParamInterface<EditRow> {};

// NaN does not compare equal to itself, so it can serve as a row's input but not as its stored
// value.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Defaults: flag false, count 0, ranged 5 in [0, 10], speed 1, tuned 0.5 in [0.001, 3],
// clock 30 in (0, 100], steps 5 in (0, 10], label "a", size (1, 1), offset 0, tint 1, mode Off of
// three names, secret hidden.
INSTANTIATE_TEST_SUITE_P(
    Rows, FieldEditRows,
    ::testing::Values(
        EditRow{"bool_set", "flag", true, true, true},
        EditRow{"bool_unchanged", "flag", false, false, false},
        EditRow{"int_without_range", "count", -7, true, -7},
        EditRow{"int_above_range_clamps", "ranged", 25, true, 10},
        EditRow{"int_below_range_clamps", "ranged", -3, true, 0},
        EditRow{"int_at_range_edge", "ranged", 10, true, 10},
        EditRow{"int_unchanged", "ranged", 5, false, 5},
        EditRow{"float_without_range", "speed", 123.5f, true, 123.5f},
        EditRow{"float_above_range_clamps", "tuned", 9.0f, true, 3.0f},
        EditRow{"float_below_range_clamps", "tuned", 0.0f, true, 0.001f},
        EditRow{"float_clamped_to_current_is_no_edit", "tuned", 0.5f, false, 0.5f},
        EditRow{"float_at_exclusive_min_refused", "clock", 0.0f, false, 30.0f},
        EditRow{"float_below_exclusive_min_refused", "clock", -5.0f, false, 30.0f},
        EditRow{"float_just_above_exclusive_min", "clock", 0.25f, true, 0.25f},
        EditRow{"int_at_exclusive_min_clamps_above_it", "steps", 0, true, 1},
        EditRow{"float_nan_refused", "speed", kNaN, false, 1.0f},
        EditRow{"float_infinite_refused", "tuned", kInf, false, 0.5f},
        EditRow{"int_into_float_refused", "speed", 2, false, 1.0f},
        EditRow{"float_into_bool_refused", "flag", 1.0f, false, false},
        EditRow{"string", "label", std::string("kid"), true, std::string("kid")},
        EditRow{"vec2", "size", glm::vec2(2.0f, 3.0f), true, glm::vec2(2.0f, 3.0f)},
        EditRow{"vec3", "offset", glm::vec3(1.0f, 2.0f, 3.0f), true, glm::vec3(1.0f, 2.0f, 3.0f)},
        EditRow{"vec3_with_nan_refused", "offset", glm::vec3(1.0f, kNaN, 0.0f), false,
                glm::vec3(0.0f)},
        EditRow{"vec3_into_colour_refused", "tint", glm::vec3(0.5f), false, glm::vec4(1.0f)},
        EditRow{"colour", "tint", glm::vec4(0.5f, 0.25f, 0.0f, 1.0f), true,
                glm::vec4(0.5f, 0.25f, 0.0f, 1.0f)},
        EditRow{"enum_last_name", "mode", 2, true, 2},
        EditRow{"enum_past_names_refused", "mode", 3, false, 0},
        EditRow{"enum_negative_refused", "mode", -1, false, 0}),
    fbtest::ParamName());

// Reads the field back through the table, so the comparison covers the type held as well as the
// number. For example, 0 into steps, whose range is (0, 10], stores 1 and validates once, while
// 0.0f into clock is refused, leaving 30 and no validation.
TEST_P(FieldEditRows, writes_the_value_and_validates_once) {
  const EditRow& row = GetParam();
  const fb::FieldInfo& f = Field(row.field);
  // The result tells whether the field changed, not whether the input was in range: 25 into ranged
  // is stored as 10 and gives true, while 5 into ranged gives false because it is already 5.
  EXPECT_EQ(fb::EditField(*probe, f, row.value), row.applied);
  FieldValue now;
  ASSERT_TRUE(fb::ReadField(*probe, f, now));
  EXPECT_EQ(now, row.stored);
  EXPECT_EQ(probe->validated, row.applied ? 1 : 0);
}

// Speed goes 1 to 2 to 3, the second 3 changes nothing, and flag goes false to true: four calls,
// three edits, three validations.
TEST_F(FieldEdit, every_edit_validates_once_and_a_repeat_is_no_edit) {
  const fb::FieldInfo& f = Field("speed");
  EXPECT_TRUE(fb::EditField(*probe, f, 2.0f));
  EXPECT_TRUE(fb::EditField(*probe, f, 3.0f));
  EXPECT_FALSE(fb::EditField(*probe, f, 3.0f));
  EXPECT_TRUE(fb::EditField(*probe, Field("flag"), true));
  EXPECT_EQ(probe->validated, 3);
  EXPECT_FLOAT_EQ(probe->speed, 3.0f);
}

TEST_F(FieldEdit, references_events_lists_and_hidden_fields_are_not_edited_in_place) {
  for (const char* name : {"other", "weights", "others", "onPing", "secret"}) {
    SCOPED_TRACE(name);
    // Both a float and an int are tried. For secret, a float that differs from its default of 0,
    // the type fits and the value is new, so being hidden is what refuses it.
    EXPECT_FALSE(fb::EditField(*probe, Field(name), 1.0f));
    EXPECT_FALSE(fb::EditField(*probe, Field(name), 1));
  }
  EXPECT_EQ(probe->secret, 0.0f);
  EXPECT_EQ(probe->validated, 0);
}

TEST_F(FieldEdit, a_field_of_another_type_is_refused) {
  const fb::FieldInfo* size = fb::TypeOf<fb::BoxCollider>().FindField("size");
  ASSERT_NE(size, nullptr);
  // offset is Probe's only vec3, so it is watched for a stray write of the vec3 passed below.
  const glm::vec3 before = probe->offset;
  EXPECT_FALSE(fb::EditField(*probe, *size, glm::vec3(9.0f)));
  FieldValue v;
  EXPECT_FALSE(fb::ReadField(*probe, *size, v));
  EXPECT_EQ(probe->offset, before);
  EXPECT_EQ(probe->validated, 0);
}

TEST_F(FieldEdit, a_component_without_a_hook_is_still_edited) {
  auto* plain = probe->gameObject()->AddComponent<Plain>();
  // This lookup relies on SetUp having registered Plain along with Probe.
  const fb::FieldInfo* f = fb::TypeOf<Plain>().FindField("value");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(fb::EditField(*plain, *f, 4.5f));
  EXPECT_FLOAT_EQ(plain->value, 4.5f);
}

// Has no stored value: the test works out the expected list from index, value and applied.
struct ListRow {
  const char* name;
  const char* field;
  size_t index;
  FieldValue value;
  bool applied;
};
void PrintTo(const ListRow& row, std::ostream* os) { *os << row.name; }

class FieldEditListRows : public FieldEdit, public ::testing::WithParamInterface<ListRow> {};

INSTANTIATE_TEST_SUITE_P(
    Rows, FieldEditListRows,
    ::testing::Values(ListRow{"middle_element", "weights", 1, 7.0f, true},
                      ListRow{"last_element", "weights", 2, 7.0f, true},
                      ListRow{"past_the_end_refused", "weights", 3, 7.0f, false},
                      ListRow{"unchanged_element", "weights", 0, 1.0f, false},
                      ListRow{"wrong_element_type_refused", "weights", 0, 7, false},
                      ListRow{"list_of_references_refused", "others", 0, 7.0f, false},
                      ListRow{"not_a_list_refused", "speed", 0, 7.0f, false}),
    fbtest::ParamName());

// Compares the whole list, so a write to a neighbouring element fails too. For middle_element, {1,
// 2, 3} must become {1, 7, 3}; for past_the_end_refused, index 3 must leave it as it was.
TEST_P(FieldEditListRows, edits_one_element) {
  const ListRow& row = GetParam();
  // Gives others an element 0, so that its row is refused for holding references and not for an
  // index past the end.
  probe->others.resize(1);
  const std::vector<float> before = probe->weights;
  EXPECT_EQ(fb::EditListElement(*probe, Field(row.field), row.index, row.value), row.applied);
  std::vector<float> expected = before;
  // std::get throws if the variant holds another type, so a row marked as applied must carry a
  // float and an index inside weights.
  if (row.applied) expected[row.index] = std::get<float>(row.value);
  EXPECT_EQ(probe->weights, expected);
  EXPECT_EQ(probe->validated, row.applied ? 1 : 0);
}

// The inspector draws a list's elements from what it reads back: only plain values inside the
// list's length; references stay the inspector's to show read only.
TEST_F(FieldEdit, list_elements_read_back_only_plain_values_inside_the_list) {
  probe->others.resize(1);
  FieldValue v;
  ASSERT_TRUE(fb::ReadListElement(*probe, Field("weights"), 2, v));
  EXPECT_EQ(v, FieldValue(3.0f));
  EXPECT_FALSE(fb::ReadListElement(*probe, Field("weights"), 3, v));
  EXPECT_FALSE(fb::ReadListElement(*probe, Field("others"), 0, v));
  EXPECT_FALSE(fb::ReadListElement(*probe, Field("speed"), 0, v));
  EXPECT_EQ(v, FieldValue(3.0f)) << "a refused read leaves the value as it was";
}

TEST_F(FieldEdit, fields_come_base_first_without_hidden_ones) {
  auto names = [](const fb::TypeInfo& t) {
    std::vector<std::string> out;
    for (const fb::FieldInfo* f : fb::InspectorFields(t)) out.push_back(f->name);
    return out;
  };
  // The list is exact, so a new visible field on BoxCollider or its bases has to be added here.
  EXPECT_EQ(names(fb::TypeOf<fb::BoxCollider>()),
            (std::vector<std::string>{"isTrigger", "center", "size", "plane"}));
  const auto probeFields = names(fb::TypeOf<Probe>());
  // Only the absence of secret and the first place are checked, so fields can be added after flag
  // without touching this test. With flag in front, no inherited field is listed before it.
  EXPECT_EQ(std::count(probeFields.begin(), probeFields.end(), "secret"), 0);
  EXPECT_EQ(probeFields.front(), "flag");
}

TEST_F(FieldEdit, editor_buttons_are_the_marked_methods_and_only_argumentless_ones_run) {
  const auto buttons = fb::EditorButtons(fb::TypeOf<Probe>());
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0]->name, "Press");
  EXPECT_EQ(buttons[0]->buttonText, "Press me");
  EXPECT_EQ(buttons[1]->name, "Take");

  EXPECT_TRUE(fb::InvokeEditorButton(*probe, *buttons[0]));
  EXPECT_EQ(probe->pressed, 1);
  EXPECT_FALSE(fb::InvokeEditorButton(*probe, *buttons[1]));  // needs an argument
  // Unmarked takes no argument and could run, so the missing button mark is what refuses it. Had
  // it run, pressed would be 2 below.
  EXPECT_FALSE(fb::InvokeEditorButton(*probe, *fb::TypeOf<Probe>().FindMethod("Unmarked")));
  EXPECT_EQ(probe->pressed, 1);
  // Pressing a button does not count as an edit, so OnValidate is not called.
  EXPECT_EQ(probe->validated, 0);
}

}  // namespace

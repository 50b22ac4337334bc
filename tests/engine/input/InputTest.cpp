/*
 * Checks pointer input driven by a script. ScriptedInput parses JSON events, Feed hands over those
 * due up to a frame, BeginFrame turns them into that frame's state, and the static Input queries
 * read it. Feed therefore comes before BeginFrame in each frame. Other tests cover presses sent
 * directly through Input::Frame, the exact error text for malformed scripts, and loading from a
 * file.
 */
#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/input/Input.h"

#include "tests/support/ParamName.h"

using fb::Input;
using fb::PointerEvent;
using fb::ScriptedInput;

namespace {

class InputTest : public ::testing::Test {
 protected:
  // Input keeps its state in statics, so a press left held by one test would turn the next test's
  // press into a move. Resetting on both sides also protects tests outside this fixture.
  void SetUp() override { Input::Reset(); }
  void TearDown() override { Input::Reset(); }
};

// What the queries should report in one frame. The down and up flags last a single frame, while
// held and x carry over until an event changes them.
struct FrameState {
  bool down, held, up;
  float x;
};

}  // namespace

TEST_F(InputTest, scripted_timeline_replays_frame_by_frame) {
  ScriptedInput script;
  std::string error;
  ASSERT_TRUE(script.LoadText(R"({"events": [
      {"frame": 1, "type": "down", "x": 100, "y": 50},
      {"frame": 2, "type": "move", "x": 120, "y": 50},
      {"frame": 4, "type": "up", "x": 130, "y": 55},
      {"frame": 6, "type": "down", "x": 10, "y": 10},
      {"frame": 6, "type": "up", "x": 11, "y": 10},
      {"frame": 7, "type": "up", "x": 12, "y": 10},
      {"frame": 8, "type": "move", "x": 500, "y": 400}]})",
                              "tap.json", error))
      << error;
  // Counts events, not frames: frame 6 holds two, and frames 0, 3 and 5 hold none.
  EXPECT_EQ(script.size(), 7u);

  // Frame: went down / is held / went up / x after the frame's events.
  const FrameState expected[] = {
      {false, false, false, 0},    // 0: nothing yet
      {true, true, false, 100},    // 1: press
      {false, true, false, 120},   // 2: drag
      {false, true, false, 120},   // 3: held still
      {false, false, true, 130},   // 4: release
      {false, false, false, 130},  // 5
      {true, false, true, 11},     // 6: press and release in one frame report both
      {false, false, false, 12},   // 7: a release with nothing down is no release
      {false, false, false, 500},  // 8: hovering moves the position only
  };
  for (long long f = 0; f < 9; ++f) {
    // Events must be fed first, because BeginFrame is what makes them visible to the queries. In
    // the opposite order each row would show up one frame late.
    script.Feed(f);
    Input::BeginFrame();
    // Frame 6 shows why three flags are needed: its press and release cancel out in held, yet both
    // down and up are reported, and x is 11 from the later event.
    const FrameState& e = expected[f];
    EXPECT_EQ(Input::GetMouseButtonDown(), e.down) << "frame " << f;
    EXPECT_EQ(Input::GetMouseButton(), e.held) << "frame " << f;
    EXPECT_EQ(Input::GetMouseButtonUp(), e.up) << "frame " << f;
    EXPECT_FLOAT_EQ(Input::mousePosition().x, e.x) << "frame " << f;
    // A pointer position is flat, so z stays 0 whatever the events say.
    EXPECT_FLOAT_EQ(Input::mousePosition().z, 0.0f);
  }
  // The last event is at frame 8, so by frame 9 nothing is left to deliver.
  EXPECT_TRUE(script.finished(9));
  EXPECT_FALSE(Input::GetMouseButton(1)) << "only the primary pointer exists";
}

TEST_F(InputTest, skipped_frames_still_deliver_earlier_events) {
  ScriptedInput script;
  std::string error;
  ASSERT_TRUE(script.LoadText(R"({"events": [{"frame": 2, "type": "down", "x": 5, "y": 6}]})",
                              "s.json", error));
  // The event waits at frame 2, so the script still has work left at frame 0.
  EXPECT_FALSE(script.finished(0));
  // Jumps straight past frame 2. An event is due when its frame is at or before the one fed, so
  // the press arrives late instead of being lost.
  script.Feed(5);
  Input::BeginFrame();
  EXPECT_TRUE(Input::GetMouseButtonDown());
  EXPECT_FLOAT_EQ(Input::mousePosition().y, 6.0f);
  EXPECT_TRUE(script.finished(5));
}

TEST_F(InputTest, a_second_press_while_held_is_a_move) {
  // Input::Frame takes the events and runs the frame in one call, so no script is needed.
  Input::Frame({{PointerEvent::Down, {1, 1}}});
  // The button is already down, so this press reports no new down. It still moves the pointer to
  // 9, and the button stays held.
  Input::Frame({{PointerEvent::Down, {9, 9}}});
  EXPECT_FALSE(Input::GetMouseButtonDown());
  EXPECT_TRUE(Input::GetMouseButton());
  EXPECT_FLOAT_EQ(Input::mousePosition().x, 9.0f);
}

// One faulty script with the full error it must give. The name becomes part of the test's name.
struct BadScript {
  const char* name;
  const char* text;
  const char* message;  // the whole "file: path: reason" line
};
// Derives from InputTest so that these cases get the same reset before and after.
class MalformedScript : public InputTest, public ::testing::WithParamInterface<BadScript> {};

TEST_P(MalformedScript, is_rejected_with_file_path_and_reason) {
  ScriptedInput script;
  std::string error;
  EXPECT_FALSE(script.LoadText(GetParam().text, "in.json", error));
  // Compares the whole message, so a change in wording, path or punctuation fails here and needs
  // the table updated too.
  EXPECT_EQ(error, GetParam().message);
  EXPECT_EQ(script.size(), 0u) << "nothing of a bad file is kept";
}

// The middle part of each message is the path to the fault: (root) for the document itself, a bare
// key at the top level, and events[i].key with a zero-based index inside an event. In out_of_order
// the path is events[1].frame, because the second event's 5 is below the first one's 10. Equal
// frames are allowed, as the timeline test shows with its two events at frame 6.
INSTANTIATE_TEST_SUITE_P(
    Faults, MalformedScript,
    ::testing::Values(
        BadScript{"not_json", R"({"events": [)", "in.json: (root): not valid JSON"},
        BadScript{"not_object", R"([1, 2])", "in.json: (root): expected an object with \"events\""},
        BadScript{"no_events", R"({})", "in.json: events: missing"},
        BadScript{"unknown_top_key", R"({"events": [], "speed": 2})",
                  "in.json: speed: unknown key"},
        BadScript{"events_not_array", R"({"events": {}})", "in.json: events: expected an array"},
        BadScript{"event_not_object", R"({"events": [3]})",
                  "in.json: events[0]: expected an object"},
        BadScript{"missing_frame", R"({"events": [{"type": "down", "x": 1, "y": 1}]})",
                  "in.json: events[0].frame: missing"},
        BadScript{"fractional_frame",
                  R"({"events": [{"frame": 1.5, "type": "down", "x": 1, "y": 1}]})",
                  "in.json: events[0].frame: expected a whole number"},
        BadScript{"negative_frame",
                  R"({"events": [{"frame": -1, "type": "down", "x": 1, "y": 1}]})",
                  "in.json: events[0].frame: must be 0 or more"},
        BadScript{"out_of_order",
                  R"({"events": [{"frame": 10, "type": "down", "x": 1, "y": 1},
                                 {"frame": 5, "type": "up", "x": 1, "y": 1}]})",
                  "in.json: events[1].frame: frame 5 comes after frame 10 (events must be in frame "
                  "order)"},
        BadScript{"unknown_type", R"({"events": [{"frame": 1, "type": "click", "x": 1, "y": 1}]})",
                  "in.json: events[0].type: unknown type \"click\" (expected \"down\", \"move\" or "
                  "\"up\")"},
        BadScript{"type_not_string", R"({"events": [{"frame": 1, "type": 0, "x": 1, "y": 1}]})",
                  "in.json: events[0].type: expected \"down\", \"move\" or \"up\""},
        BadScript{"missing_y", R"({"events": [{"frame": 1, "type": "up", "x": 1}]})",
                  "in.json: events[0].y: missing"},
        BadScript{"x_not_number", R"({"events": [{"frame": 1, "type": "up", "x": "1", "y": 1}]})",
                  "in.json: events[0].x: expected a number"},
        BadScript{"x_huge", R"({"events": [{"frame": 1, "type": "up", "x": 1e300, "y": 1}]})",
                  "in.json: events[0].x: out of range"},
        BadScript{"unknown_event_key",
                  R"({"events": [{"frame": 1, "type": "up", "x": 1, "y": 1, "button": 2}]})",
                  "in.json: events[0].button: unknown key"}),
    fbtest::ParamName());

TEST_F(InputTest, missing_file_names_the_file) {
  ScriptedInput script;
  std::string error;
  // The directory does not exist, so opening fails before any parsing. The message has no path
  // inside the document, just the file and the reason.
  EXPECT_FALSE(script.LoadFile("/nonexistent/dir/input.json", error));
  EXPECT_EQ(error, "/nonexistent/dir/input.json: cannot be read");
}

TEST_F(InputTest, file_loads_like_text) {
  std::string path = ::testing::TempDir() + "fusebox_input_test.json";
  {
    // The inner scope closes the stream, which flushes the text to disk before LoadFile reads it.
    std::ofstream out(path);
    out << R"({"events": [{"frame": 0, "type": "down", "x": 3, "y": 4}]})";
  }
  ScriptedInput script;
  std::string error;
  ASSERT_TRUE(script.LoadFile(path, error)) << error;
  // Frame 0 is a valid event frame and is delivered by the very first feed.
  script.Feed(0);
  Input::BeginFrame();
  EXPECT_TRUE(Input::GetMouseButtonDown());
  std::remove(path.c_str());
}

// Scene values against the limits their fields declare, through the real program: a value
// outside them stops the load with the file, the JSON path and the limits, and exit code 1; a
// value on the limit loads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/ParamName.h"
#include "tests/support/Shell.h"

namespace {

// A small playable scene; each case puts its own text in place of one "$..." slot.
constexpr const char* kScene = R"({
  "navmesh": {"cellSize": 0.2 $NAV},
  "physics": {"gravity": $GRAVITY},
  "objects": [
    {"id": "ground", "name": "Ground", "position": [0, -0.5, 0],
     "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
    {"id": "kid", "name": "Kid", "position": [0, 0, 0],
     "components": [{"type": "Character", "moveSpeed": $SPEED},
                    {"type": "ParticleSystem", "maxParticles": $PARTICLES},
                    {"type": "Animator", "model": $MODEL}]},
    {"id": "camera", "name": "Camera", "tag": "MainCamera", "position": [0, 10, -10],
     "components": [{"type": "Camera", "fieldOfView": $FOV}]},
    {"id": "hud", "name": "HUD", "components": [{"type": "UIManager", "gameTime": $CLOCK}]}
  ]
})";

struct ValueCase {
  const char* name;
  const char* slot;   // "$SPEED", ...
  const char* value;  // its text in the file
  int code;
  std::string path;    // JSON path in the message ("" when the case loads)
  std::string reason;  // fragment of the reason
};
std::ostream& operator<<(std::ostream& os, const ValueCase& c) { return os << c.name; }

std::string SceneWith(const std::string& slot, const std::string& value) {
  const std::pair<const char*, const char*> defaults[] = {
      {"$NAV", ""},          {"$GRAVITY", "[0, -9.81, 0]"}, {"$SPEED", "2.5"},
      {"$PARTICLES", "100"}, {"$MODEL", "\"Character\""},   {"$FOV", "60"},
      {"$CLOCK", "90"}};
  std::string s = kScene;
  for (auto [key, text] : defaults) {
    auto at = s.find(key);
    s.replace(at, std::string(key).size(), key == slot ? value : std::string(text));
  }
  return s;
}

class SceneValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(SceneValue, outside_its_declared_limits_is_refused_with_file_path_and_limits) {
  const ValueCase& c = GetParam();
  const std::string file =
      ::testing::TempDir() + "fusebox_values_" + std::to_string(getpid()) + "_" + c.name + ".json";
  std::ofstream(file) << SceneWith(c.slot, c.value);
  fbtest::ShellResult r =
      fbtest::Shell(std::string(FUSEBOX_BIN) + " run --scene '" + file + "' --frames 2");
  std::filesystem::remove(file);
  EXPECT_EQ(r.code, c.code) << r.out;
  if (c.path.empty()) {
    EXPECT_NE(r.out.find("Ran 2 frames"), std::string::npos) << r.out;
  } else {
    EXPECT_NE(r.out.find("fusebox: " + file + ": " + c.path + ": " + c.reason), std::string::npos)
        << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    App, SceneValue,
    ::testing::Values(
        ValueCase{"SpeedTooHigh", "$SPEED", "50", 1, "objects[1].components[0].moveSpeed",
                  "50 is out of range (from 0 to 10)"},
        ValueCase{"SpeedNegative", "$SPEED", "-1", 1, "objects[1].components[0].moveSpeed",
                  "-1 is out of range (from 0 to 10)"},
        ValueCase{"SpeedAtTheTop", "$SPEED", "10", 0, "", ""},
        ValueCase{"FieldOfViewTooWide", "$FOV", "500", 1, "objects[2].components[0].fieldOfView",
                  "500 is out of range (from 1 to 179)"},
        ValueCase{"FieldOfViewAtTheTop", "$FOV", "179", 0, "", ""},
        // A clock of 0 or less never runs out: a match that only escapes end.
        ValueCase{"ClockZero", "$CLOCK", "0", 0, "", ""},
        ValueCase{"ClockNegative", "$CLOCK", "-30", 0, "", ""},
        ValueCase{"ClockTiny", "$CLOCK", "0.5", 0, "", ""},
        ValueCase{"ClockBeyondAnHour", "$CLOCK", "3601", 1, "objects[3].components[0].gameTime",
                  "3601 is out of range (from -3600 to 3600)"},
        ValueCase{"ParticlesNegative", "$PARTICLES", "-1", 1,
                  "objects[1].components[1].maxParticles", "-1 is out of range (from 0 to 100000)"},
        ValueCase{"ModelUnknown", "$MODEL", "\"Dragon\"", 1, "objects[1].components[2].model",
                  "unknown value \"Dragon\""},
        ValueCase{"ModelIndexPastTheNames", "$MODEL", "3", 1, "objects[1].components[2].model",
                  "enumeration value out of range"},
        ValueCase{"NavCellTooSmall", "$NAV", ", \"cellSize\": 0", 1, "navmesh",
                  "cellSize: 0 is out of range (from 0.01 to 10)"},
        ValueCase{"NavAgentHeightZero", "$NAV", ", \"agentHeight\": 0", 1, "navmesh",
                  "agentHeight: 0 is out of range (above 0, up to 100)"},
        ValueCase{"NavSlopeNotANumber", "$NAV", ", \"maxSlope\": \"steep\"", 1, "navmesh",
                  "maxSlope: expected a number"},
        ValueCase{"NavUnknownSetting", "$NAV", ", \"cellSise\": 1", 1, "navmesh",
                  "cellSise: unknown navmesh setting (known: cellSize"},
        ValueCase{"GravityBeyondAFloat", "$GRAVITY", "[0, -1e39, 0]", 1, "physics",
                  "gravity[1]: number out of range"},
        ValueCase{"GravityNotAVector", "$GRAVITY", "-9.81", 1, "physics",
                  "gravity: expected [x, y, z]"}),
    fbtest::ParamName());

}  // namespace

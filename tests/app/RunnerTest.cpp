// The `fusebox` program as a user runs it: exit codes and messages.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ParamName.h"
#include "tests/support/SceneTestContext.h"

namespace {

struct Outcome {
  int code = -1;
  std::string out, err;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the built binary with `args` (each quoted), capturing stdout and stderr apart.
Outcome Fusebox(const std::vector<std::string>& args) {
  const std::string base = ::testing::TempDir() + "/fusebox_run_" + std::to_string(getpid());
  std::string cmd = std::string("'") + FUSEBOX_BIN + "'";
  for (const std::string& a : args) cmd += " '" + a + "'";
  cmd += " >'" + base + ".out' 2>'" + base + ".err'";
  Outcome r;
  int status = std::system(cmd.c_str());
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = Slurp(base + ".out");
  r.err = Slurp(base + ".err");
  std::remove((base + ".out").c_str());
  std::remove((base + ".err").c_str());
  return r;
}

size_t Lines(const std::string& s) {
  size_t n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

struct RunCase {
  const char* name;
  std::vector<std::string> args;
  int code;
  std::vector<std::string> errHas;  // fragments of the one error line ("" rows expect none)
  std::string outHas;
  std::string errLacks;  // must not appear in stderr ("" none)
};
std::ostream& operator<<(std::ostream& os, const RunCase& c) { return os << c.name; }

class Runner : public ::testing::TestWithParam<RunCase> {};

TEST_P(Runner, exits_with_the_documented_code_and_at_most_one_message) {
  const RunCase& c = GetParam();
  Outcome r = Fusebox(c.args);
  EXPECT_EQ(r.code, c.code) << "stdout:\n" << r.out << "\nstderr:\n" << r.err;
  if (c.errHas.empty()) {
    EXPECT_EQ(r.err, "");
  } else {
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
    for (const std::string& f : c.errHas) EXPECT_NE(r.err.find(f), std::string::npos) << r.err;
  }
  EXPECT_NE(r.out.find(c.outHas), std::string::npos) << r.out;
  if (!c.errLacks.empty()) {
    EXPECT_EQ(r.err.find(c.errLacks), std::string::npos) << r.err;
  }
}

const std::string kGood = fbtest::TestPath("app/fixtures/good.json");
const std::string kBad = fbtest::TestPath("app/fixtures/bad_component.json");
const std::string kNotJson = fbtest::TestPath("app/fixtures/not_json.json");

INSTANTIATE_TEST_SUITE_P(
    App, Runner,
    ::testing::Values(
        RunCase{"Help", {"--help"}, 0, {}, "Usage:"},
        RunCase{"HelpAfterRun", {"run", "--help"}, 0, {}, "Usage: fusebox run [options]"},
        RunCase{"HelpAfterSim", {"sim", "-h"}, 0, {}, "Usage: fusebox sim [options]"},
        RunCase{"Version", {"--version"}, 0, {}, "fusebox 1."},
        RunCase{"BadValue", {"run", "--seed", "x1"}, 2, {"--seed takes a 32-bit whole number"}, ""},
        RunCase{"UnknownFlag", {"run", "--bogus"}, 2, {"unknown option \"--bogus\""}, ""},
        RunCase{"BadNumber", {"run", "--frames", "ten"}, 2, {"--frames"}, ""},
        RunCase{"MissingValue", {"run", "--seed"}, 2, {"--seed needs a value"}, ""},
        RunCase{"BadFrameTime", {"run", "--dt", "0"}, 2, {"--dt"}, ""},
        RunCase{"UnknownCommand", {"fly"}, 2, {"unknown command \"fly\""}, ""},
        RunCase{"MalformedScene",
                {"run", "--scene", kBad, "--frames", "5"},
                1,
                {kBad, "objects[1].components[0].type", "unknown component \"NoSuchComponent\""},
                ""},
        RunCase{"MissingSceneFile",
                {"run", "--scene", "/nonexistent/Nope.json"},
                1,
                {"/nonexistent/Nope.json", "cannot open"},
                ""},
        RunCase{"MissingSceneName",
                {"run", "--scene", "NoSuchScene", "--frames", "1"},
                1,
                {"NoSuchScene.json"},
                ""},
        RunCase{"FrameTimeTiny",
                {"run", "--dt", "1e-30"},
                2,
                {"--dt takes seconds from 0.0001 to 1"},
                ""},
        RunCase{"FrameTimeBelowTheFloor",
                {"run", "--dt", "0.00005"},
                2,
                {"--dt takes seconds from 0.0001 to 1"},
                ""},
        RunCase{"FrameTimeAboveOne",
                {"run", "--dt", "1.5"},
                2,
                {"--dt takes seconds from 0.0001 to 1"},
                ""},
        RunCase{"FrameTimeNotANumber",
                {"run", "--dt", "nan"},
                2,
                {"--dt takes seconds from 0.0001 to 1"},
                ""},
        RunCase{"FrameTimeAtTheFloor",
                {"run", "--scene", kGood, "--dt", "0.0001", "--frames", "3"},
                0,
                {},
                "Ran 3 frames"},
        // Without --frames and with no match in the scene, the run stops after an hour of game
        // time.
        RunCase{"FrameTimeOfOneSecondStopsAfterAnHour",
                {"run", "--scene", kGood, "--dt", "1", "--seed", "2"},
                0,
                {},
                "Ran 3600 frames"},
        RunCase{"InputEndlessDevice",
                {"run", "--scene", kGood, "--input", "/dev/zero", "--frames", "1"},
                1,
                {"/dev/zero", "not a regular file"},
                ""},
        RunCase{"InputDirectory",
                {"run", "--scene", kGood, "--input", "/tmp", "--frames", "1"},
                1,
                {"/tmp", "not a regular file"},
                ""},
        RunCase{"InputMissing",
                {"run", "--scene", kGood, "--input", "/nonexistent/in.json", "--frames", "1"},
                1,
                {"/nonexistent/in.json", "cannot be read"},
                ""},
        RunCase{"SceneWithoutJsonExtension",
                {"run", "--scene", "/etc/passwd", "--frames", "1"},
                1,
                {"/etc/passwd", "ends in .json"},
                "",
                "root"},
        RunCase{"SceneShadowFile",
                {"run", "--scene", "/etc/shadow", "--frames", "1"},
                1,
                {"/etc/shadow", "ends in .json"},
                "",
                "last read"},
        RunCase{"SceneProcFile",
                {"run", "--scene", "/proc/self/status", "--frames", "1"},
                1,
                {"/proc/self/status", "ends in .json"},
                "",
                "larger than"},
        RunCase{"SceneNotJsonInside",
                {"run", "--scene", kNotJson, "--frames", "1"},
                1,
                {kNotJson, "line 1, column 1: syntax error"},
                "",
                "last read"},
        RunCase{"GoodScene",
                {"run", "--scene", kGood, "--frames", "30", "--seed", "4"},
                0,
                {},
                "Ran 30 frames"}),
    fbtest::ParamName());

TEST(App, shuffled_order_gives_the_same_output) {
  Outcome plain = Fusebox({"run", "--scene", kGood, "--frames", "60", "--seed", "9"});
  Outcome shuffled =
      Fusebox({"run", "--scene", kGood, "--frames", "60", "--seed", "9", "--shuffle-order"});
  ASSERT_EQ(plain.code, 0) << plain.err;
  EXPECT_EQ(shuffled.code, 0) << shuffled.err;
  EXPECT_EQ(shuffled.out, plain.out);
}

}  // namespace

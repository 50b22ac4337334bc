// `fusebox sim` as a user runs it: bad set-ups fail at once with one reason, the per-match
// lines agree with `run` for the same seed, and the log file keeps every match.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "tests/support/Shell.h"

namespace {

fbtest::ShellResult Fusebox(const std::string& args) { return fbtest::Shell(std::string(FUSEBOX_BIN) + " " + args); }

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Per process: other checkouts may run the same tests at the same time.
std::string Temp(const std::string& name) {
  return ::testing::TempDir() + "/fusebox_sim_" + std::to_string(getpid()) + "_" + name;
}

struct SimCase {
  const char* name;
  std::string args;
  int code;
  std::string message;
};
std::ostream& operator<<(std::ostream& os, const SimCase& c) { return os << c.name; }

class SimSetUp : public ::testing::TestWithParam<SimCase> {};

// Nothing is played: no per-match line, no summary, one message with the reason.
TEST_P(SimSetUp, fails_before_the_first_match_with_the_reason) {
  const SimCase& c = GetParam();
  fbtest::ShellResult r = Fusebox("sim --matches 3 --jobs 2 " + c.args);
  EXPECT_EQ(r.code, c.code) << r.out;
  EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("no result"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("[1/3]"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("matches as the"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    App, SimSetUp,
    ::testing::Values(
        SimCase{"MissingSceneName", "--scene NoSuchScene", 1, "NoSuchScene.json"},
        SimCase{"MissingSceneFile", "--scene /nonexistent/Nope.json", 1, "/nonexistent/Nope.json"},
        SimCase{"MalformedScene", "--scene " + std::string(FUSEBOX_TEST_DIR) + "/app/fixtures/bad_component.json", 1,
                "unknown component \"NoSuchComponent\""},
        SimCase{"MissingInput", "--input /nonexistent/input.json", 1, "/nonexistent/input.json"},
        SimCase{"UnwritableAnalytics", "--analytics /nonexistent/dir/analytics.jsonl", 1,
                "cannot write the analytics file /nonexistent/dir/analytics.jsonl"},
        SimCase{"UnwritableLog", "--log-file /nonexistent/dir/sim.log", 1,
                "cannot write the log file /nonexistent/dir/sim.log"},
        SimCase{"BadSide", "--side ghost", 2, "--side takes kid or maniac"}),
    [](const auto& info) { return std::string(info.param.name); });

// The runner and the simulator play one loop: the same seed ends the same way in both.
class SimAgreesWithRun : public ::testing::TestWithParam<const char*> {};

TEST_P(SimAgreesWithRun, same_outcome_and_match_time) {
  const std::string side = GetParam();
  for (int seed : {2, 5}) {
    fbtest::ShellResult run = Fusebox("run --start " + side + " --autopilot --log-level error --seed " + std::to_string(seed));
    fbtest::ShellResult sim = Fusebox("sim --matches 1 --side " + side + " --seed " + std::to_string(seed));
    ASSERT_EQ(run.code, 0) << run.out;
    ASSERT_EQ(sim.code, 0) << sim.out;
    const auto at = run.out.find("Result: ");
    ASSERT_NE(at, std::string::npos) << run.out;
    const std::string word = run.out.substr(at + 8, run.out.find(' ', at + 8) - at - 8);
    const auto t = run.out.find("(match time ", at);
    ASSERT_NE(t, std::string::npos) << run.out;
    const std::string time = run.out.substr(t + 12, run.out.find(' ', t + 12) - t - 12);
    EXPECT_NE(sim.out.find("seed " + std::to_string(seed) + ": " + word + " in " + time + " s"), std::string::npos)
        << "run: " << run.out.substr(at) << "\nsim: " << sim.out;
  }
}

INSTANTIATE_TEST_SUITE_P(App, SimAgreesWithRun, ::testing::Values("kid", "maniac"));

TEST(Sim, log_file_holds_every_match_under_its_seed) {
  const std::string log = Temp("every_match.log");
  std::remove(log.c_str());
  fbtest::ShellResult r = Fusebox("sim --matches 3 --jobs 2 --seed 7 --shuffle-order --log-file " + log);
  ASSERT_EQ(r.code, 0) << r.out;
  const std::string text = Slurp(log);
  for (int seed : {7, 8, 9}) {
    const auto at = text.find("# seed " + std::to_string(seed) + "\n");
    ASSERT_NE(at, std::string::npos) << text.substr(0, 2000);
    // Each block is that match's whole log, from the menu click to the result.
    const auto next = text.find("# seed ", at + 1);
    const std::string block = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
    EXPECT_NE(block.find("Runner: click the kid side"), std::string::npos) << block.substr(0, 500);
    EXPECT_NE(block.find("Set "), std::string::npos) << "the result panel's line";
  }
  std::remove(log.c_str());
}

}  // namespace

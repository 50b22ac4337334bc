// `fusebox sim` as a user runs it: bad set-ups fail at once with one reason, the per-match
// lines agree with `run` for the same seed, and the log file keeps every match.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tests/support/ParamName.h"
#include "tests/support/Shell.h"

namespace {

fbtest::ShellResult Fusebox(const std::string& args) {
  return fbtest::Shell(std::string(FUSEBOX_BIN) + " " + args);
}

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
        SimCase{"MalformedScene",
                "--scene " + std::string(FUSEBOX_TEST_DIR) + "/app/fixtures/bad_component.json", 1,
                "unknown component \"NoSuchComponent\""},
        SimCase{"MissingInput", "--input /nonexistent/input.json", 1, "/nonexistent/input.json"},
        SimCase{"UnwritableAnalytics", "--analytics /nonexistent/dir/analytics.jsonl", 1,
                "cannot write the analytics file /nonexistent/dir/analytics.jsonl"},
        SimCase{"UnwritableLog", "--log-file /nonexistent/dir/sim.log", 1,
                "cannot write the log file /nonexistent/dir/sim.log"},
        SimCase{"UnwritableJson", "--json /nonexistent/dir/results.jsonl", 1,
                "cannot write the JSON file /nonexistent/dir/results.jsonl"},
        SimCase{"UnwritableCsv", "--csv /nonexistent/dir/results.csv", 1,
                "cannot write the CSV file /nonexistent/dir/results.csv"},
        SimCase{"ReportFolderIsAFile", "--report /dev/null", 1,
                "cannot create the report folder /dev/null"},
        SimCase{"BadDifficulty", "--difficulty brutal", 2,
                "--difficulty takes easy, normal or hard"},
        SimCase{"BadSide", "--side ghost", 2, "--side takes kid or maniac"},
        SimCase{"CompareOneFile", "--compare only.jsonl", 2, "--compare needs two values"},
        SimCase{"CompareMissingFile", "--compare /nonexistent/a.jsonl /nonexistent/b.jsonl", 1,
                "cannot read /nonexistent/a.jsonl"},
        SimCase{"CompareNotResults",
                "--compare " + std::string(FUSEBOX_TEST_DIR) + "/app/fixtures/good.json " +
                    std::string(FUSEBOX_TEST_DIR) + "/app/fixtures/good.json",
                1, "line 1 is not a match result"}),
    fbtest::ParamName());

// The runner and the simulator play one loop: the same seed ends the same way in both.
class SimAgreesWithRun : public ::testing::TestWithParam<const char*> {};

TEST_P(SimAgreesWithRun, same_outcome_and_match_time) {
  const std::string side = GetParam();
  for (int seed : {2, 5}) {
    fbtest::ShellResult run = Fusebox(
        "run --start " + side + " --autopilot --log-level error --seed " + std::to_string(seed));
    fbtest::ShellResult sim =
        Fusebox("sim --matches 1 --side " + side + " --seed " + std::to_string(seed));
    ASSERT_EQ(run.code, 0) << run.out;
    ASSERT_EQ(sim.code, 0) << sim.out;
    const auto at = run.out.find("Result: ");
    ASSERT_NE(at, std::string::npos) << run.out;
    const std::string word = run.out.substr(at + 8, run.out.find(' ', at + 8) - at - 8);
    const auto t = run.out.find("(match time ", at);
    ASSERT_NE(t, std::string::npos) << run.out;
    const std::string time = run.out.substr(t + 12, run.out.find(' ', t + 12) - t - 12);
    EXPECT_NE(sim.out.find("seed " + std::to_string(seed) + ": " + word + " in " + time + " s"),
              std::string::npos)
        << "run: " << run.out.substr(at) << "\nsim: " << sim.out;
  }
}

INSTANTIATE_TEST_SUITE_P(App, SimAgreesWithRun, ::testing::Values("kid", "maniac"));

// However the jobs share the matches out, every seed is played once and written as one job
// writes it: the same JSON, the same CSV (match times rounded once, from the match's own clock)
// and the same log blocks (frames counted from each match's start), byte for byte.
TEST(Sim, any_number_of_jobs_writes_the_same_files_as_one_job) {
  std::string files[2][3];
  const int jobs[2] = {1, 8};
  for (int k = 0; k < 2; ++k) {
    const std::string tag = "jobs" + std::to_string(jobs[k]);
    const std::string json = Temp(tag + ".jsonl"), csv = Temp(tag + ".csv"),
                      log = Temp(tag + ".log");
    fbtest::ShellResult r =
        Fusebox("sim --matches 16 --side maniac --seed 1 --jobs " + std::to_string(jobs[k]) +
                " --json " + json + " --csv " + csv + " --log-file " + log);
    ASSERT_EQ(r.code, 0) << r.out;
    files[k][0] = fbtest::TakeFile(json);
    files[k][1] = fbtest::TakeFile(csv);
    files[k][2] = fbtest::TakeFile(log);
  }
  EXPECT_EQ(std::count(files[0][0].begin(), files[0][0].end(), '\n'), 16) << files[0][0];
  EXPECT_EQ(std::count(files[0][1].begin(), files[0][1].end(), '\n'), 17) << files[0][1];
  EXPECT_TRUE(files[1][0] == files[0][0]) << "JSON";
  EXPECT_EQ(files[1][1], files[0][1]) << "CSV";
  EXPECT_TRUE(files[1][2] == files[0][2]) << "log";
  // Blocks in seed order, each from its match's first frame.
  size_t at = 0;
  for (int seed = 1; seed <= 16; ++seed) {
    at = files[0][2].find("# seed " + std::to_string(seed) + "\n", at);
    ASSERT_NE(at, std::string::npos) << "seed " << seed;
  }
  size_t firstClicks = 0;
  for (size_t p = files[0][2].find("\ninfo\t0.033\t3\tRunner: click turn left");
       p != std::string::npos;
       p = files[0][2].find("\ninfo\t0.033\t3\tRunner: click turn left", p + 1))
    ++firstClicks;
  EXPECT_EQ(firstClicks, 16u) << "every match's log starts at its own frame 0";
}

TEST(Sim, log_file_holds_every_match_under_its_seed) {
  const std::string log = Temp("every_match.log");
  std::remove(log.c_str());
  fbtest::ShellResult r =
      Fusebox("sim --matches 3 --jobs 2 --seed 7 --shuffle-order --log-file " + log);
  ASSERT_EQ(r.code, 0) << r.out;
  const std::string text = Slurp(log);
  for (int seed : {7, 8, 9}) {
    const auto at = text.find("# seed " + std::to_string(seed) + "\n");
    ASSERT_NE(at, std::string::npos) << text.substr(0, 2000);
    // Each block is that match's whole log, from the menu click to the result.
    const auto next = text.find("# seed ", at + 1);
    const std::string block =
        text.substr(at, next == std::string::npos ? std::string::npos : next - at);
    EXPECT_NE(block.find("Runner: click the kid side"), std::string::npos) << block.substr(0, 500);
    EXPECT_NE(block.find("Set "), std::string::npos) << "the result panel's line";
  }
  std::remove(log.c_str());
}

// Reads a PNG's size from its header; false when the file is not a PNG.
bool PngSize(const std::string& path, int& w, int& h) {
  const std::string b = Slurp(path);
  if (b.size() < 24 || b.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
  auto be = [&](size_t at) {
    return (static_cast<unsigned char>(b[at]) << 24) |
           (static_cast<unsigned char>(b[at + 1]) << 16) |
           (static_cast<unsigned char>(b[at + 2]) << 8) | static_cast<unsigned char>(b[at + 3]);
  };
  w = static_cast<int>(be(16));
  h = static_cast<int>(be(20));
  return true;
}

TEST(Sim, json_csv_and_report_describe_the_same_matches) {
  const std::string json = Temp("r.jsonl"), csv = Temp("r.csv"), dir = Temp("report");
  fbtest::ShellResult r =
      Fusebox("sim --matches 3 --jobs 3 --seed 11 --side maniac --difficulty easy --json " + json +
              " --csv " + csv + " --report " + dir);
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("95 % interval"), std::string::npos) << r.out;

  // One object per match, in seed order, with its counts matching its events.
  std::istringstream lines(Slurp(json));
  std::string line;
  int seed = 11;
  while (std::getline(lines, line)) {
    EXPECT_NE(line.find("\"seed\":" + std::to_string(seed)), std::string::npos) << line;
    EXPECT_NE(line.find("\"difficulty\":\"easy\""), std::string::npos) << line;
    EXPECT_NE(line.find("\"side\":\"maniac\""), std::string::npos) << line;
    auto count = [&](const std::string& kind) {
      size_t n = 0;
      for (size_t at = line.find("\"kind\":\"" + kind + "\""); at != std::string::npos;
           at = line.find("\"kind\":\"" + kind + "\"", at + 1))
        ++n;
      return n;
    };
    // A release follows its kid's catch; the still spell and the exits fit in the match.
    const nlohmann::json j = nlohmann::json::parse(line);
    for (const nlohmann::json& r : j.at("releases")) {
      bool caughtBefore = false;
      for (const nlohmann::json& e : j.at("events"))
        caughtBefore = caughtBefore || (e.at("kind") == "catch" && e.at("who") == r.at("who") &&
                                        e.at("time").get<double>() <= r.at("time").get<double>());
      EXPECT_TRUE(caughtBefore) << r.dump();
    }
    EXPECT_LE(j.at("releases").size(), static_cast<size_t>(j.at("catches").get<int>()));
    EXPECT_LE(j.at("exitsOpened").get<int>(), 2);
    EXPECT_LE(j.at("maniacStill").at("seconds").get<double>(), j.at("matchTime").get<double>());
    for (auto [field, kind] : {std::pair{"catches", "catch"}, std::pair{"repairs", "repair"},
                               std::pair{"escapes", "escape"}, std::pair{"stucks", "stuck"}})
      EXPECT_NE(line.find("\"" + std::string(field) + "\":" + std::to_string(count(kind))),
                std::string::npos)
          << field << " in " << line.substr(0, 300);
    ++seed;
  }
  EXPECT_EQ(seed, 14) << "three matches";

  std::istringstream table(Slurp(csv));
  ASSERT_TRUE(std::getline(table, line));
  EXPECT_EQ(line.rfind("seed,side,difficulty,outcome,", 0), 0u) << line;
  for (int s = 11; s < 14; ++s) {
    ASSERT_TRUE(std::getline(table, line)) << "row for seed " << s;
    EXPECT_EQ(line.rfind(std::to_string(s) + ",maniac,easy,", 0), 0u) << line;
  }

  int w = 0, h = 0;
  EXPECT_TRUE(PngSize(dir + "/heatmap-maniac-easy.png", w, h));
  EXPECT_GT(w * h, 100 * 100);
  EXPECT_TRUE(PngSize(dir + "/winrate.png", w, h));
  EXPECT_NE(Slurp(dir + "/index.html").find("The player as the maniac"), std::string::npos);
  EXPECT_NE(Slurp(dir + "/run-maniac-easy.json").find("--difficulty easy"), std::string::npos);
  EXPECT_NE(Slurp(dir + "/results-maniac-easy.jsonl").find("\"seed\":13"), std::string::npos);
  std::remove(json.c_str());
  std::remove(csv.c_str());
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace

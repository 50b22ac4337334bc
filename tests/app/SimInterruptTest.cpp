// `fusebox sim` stopped by a signal part way: the matches that finished are kept as whole lines
// in seed order in the side files (FILE.partial), the files of an earlier run stay as they
// were, and the message says how many matches are where.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/Shell.h"

// Spawns the real program on a long batch of matches, waits until its side file holds a few lines,
// sends the signal, then checks the exit status, the files and the printed message against each
// other. The number of lines in the JSON side file is the yardstick: the table rows, the log
// blocks and the count in the message must all agree with it. The test runs once for each pairing
// of signal and job count.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A final newline adds no empty entry: "a\nb\n" gives two lines and "" gives none. An unterminated
// last line still counts, so the test checks the closing newline separately.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

struct InterruptCase {
  int signal;
  int jobs;
};
std::ostream& operator<<(std::ostream& os, const InterruptCase& c) {
  return os << (c.signal == SIGINT ? "SIGINT" : "SIGTERM") << " jobs " << c.jobs;
}

class SimInterrupt : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(SimInterrupt, keeps_the_finished_matches_and_the_old_files) {
  const InterruptCase& c = GetParam();
  // The process id, signal and job count keep cases running side by side out of each other's
  // files.
  const std::string dir = ::testing::TempDir() + "fusebox_sim_interrupt_" +
                          std::to_string(getpid()) + "_" + std::to_string(c.signal) + "_" +
                          std::to_string(c.jobs);
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string json = dir + "/r.jsonl", csv = dir + "/r.csv", log = dir + "/r.log",
                    out = dir + "/out.txt";
  // Each temporary stream closes at the end of its statement, so the old contents are written out
  // before the program starts.
  std::ofstream(json) << "an earlier run's lines\n";
  std::ofstream(csv) << "an earlier run's table\n";

  std::vector<std::string> args = {
      FUSEBOX_BIN, "sim", "--matches", "5000", "--seed",     "40", "--jobs", std::to_string(c.jobs),
      "--json",    json,  "--csv",     csv,    "--log-file", log};
  // The pointers lead into the strings of `args`, which must stay unchanged until the spawn; the
  // list must end in a null pointer.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Must follow the open of descriptor 1, so that standard error joins standard output in the same
  // file.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, FUSEBOX_BIN, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  // Some matches in (and some more in play), then the signal.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // If the deadline passes first, the signal is sent anyway and the check for six lines below
  // fails, rather than the test hanging here.
  while (Lines(fbtest::ReadFile(json + ".partial")).size() < 6 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  kill(pid, c.signal);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  const std::string said = fbtest::ReadFile(out);
  // A process killed by the signal's default action fails here: the program has to catch it and
  // exit by itself, with 130 for SIGINT (2) or 143 for SIGTERM (15).
  ASSERT_TRUE(WIFEXITED(status)) << said;
  EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal) << said;

  EXPECT_EQ(fbtest::ReadFile(json), "an earlier run's lines\n");
  EXPECT_EQ(fbtest::ReadFile(csv), "an earlier run's table\n");
  const std::string partial = fbtest::ReadFile(json + ".partial");
  ASSERT_FALSE(partial.empty());
  EXPECT_EQ(partial.back(), '\n') << "no half line";
  const std::vector<std::string> lines = Lines(partial);
  ASSERT_GE(lines.size(), 6u);
  int last = 0;
  for (const std::string& line : lines) {
    const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(j.is_object()) << line;
    // Strictly greater, so a repeated seed fails as well as one out of order.
    EXPECT_GT(j.at("seed").get<int>(), last) << "seed order";
    last = j.at("seed").get<int>();
  }
  const std::vector<std::string> rows = Lines(fbtest::ReadFile(csv + ".partial"));
  ASSERT_EQ(rows.size(), lines.size() + 1) << "the header and a row per match";
  EXPECT_EQ(rows[0].rfind("seed,side,", 0), 0u);
  const std::string text = fbtest::ReadFile(log);
  EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '#')), lines.size())
      << "a log block per match kept";

  const std::string sig = c.signal == SIGINT ? "SIGINT" : "SIGTERM";
  EXPECT_NE(said.find("interrupted (" + sig + ") after "), std::string::npos) << said;
  EXPECT_NE(said.find("the " + std::to_string(lines.size()) + " finished are in " + json +
                      ".partial and " + csv + ".partial"),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("matches as the"), std::string::npos) << "no summary of a cut run";
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(App, SimInterrupt,
                         ::testing::Values(InterruptCase{SIGINT, 1}, InterruptCase{SIGTERM, 1},
                                           InterruptCase{SIGINT, 3}, InterruptCase{SIGTERM, 3}),
                         [](const auto& info) {
                           // Test names allow no spaces, hence a form like SigintJobs3 instead of
                           // the printed "SIGINT jobs 3".
                           return std::string(info.param.signal == SIGINT ? "Sigint" : "Sigterm") +
                                  "Jobs" + std::to_string(info.param.jobs);
                         });

}  // namespace

// The played window's own folder (settings, replays, the log): when it cannot be made or
// written the game still plays and says once what will not be kept; a --record file that could
// not be written stops the program before the match.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/Shell.h"

namespace {

namespace fs = std::filesystem;
using fbtest::HaveXvfbRun;
using fbtest::OnVirtualDisplay;
using fbtest::Quote;
using fbtest::Shell;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

struct FolderCase {
  const char* name;
  // Sets the data home up under `dir`; returns the XDG_DATA_HOME to play with.
  std::string (*make)(const std::string& dir);
  const char* reason;
};
std::ostream& operator<<(std::ostream& os, const FolderCase& c) { return os << c.name; }

std::string ReadOnly(const std::string& dir) {
  fs::create_directories(dir + "/Fusebox/fusebox");
  fs::permissions(dir + "/Fusebox/fusebox", fs::perms(0555));
  return dir;
}
// A data home under a regular file: no folder can be made there, not even by root.
std::string CannotBeMade(const std::string& dir) {
  std::ofstream(dir + "/file") << "not a folder";
  return dir + "/file/data";
}

class UnwritableDataFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(UnwritableDataFolder, the_game_plays_and_says_once_what_is_not_kept) {
  if (!HaveXvfbRun() && !std::getenv("DISPLAY"))
    GTEST_SKIP() << "no display and no xvfb-run: a played game needs one";
  const FolderCase& c = GetParam();
  const std::string dir =
      ::testing::TempDir() + "fusebox_data_" + std::to_string(getpid()) + "_" + c.name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms(0755));
  const std::string home = c.make(dir);
  std::string cmd = "env XDG_DATA_HOME=" + Quote(home) + " " + Quote(FUSEBOX_BIN) +
                    " --frames 60 --start kid --dt 0.05";
  if (HaveXvfbRun()) cmd = OnVirtualDisplay(cmd, 600);
  // Root writes into any folder: the read-only folder is met by a user it holds back (the
  // virtual display too, so that the game may use it).
  if (geteuid() == 0) cmd = "setpriv --reuid=65534 --regid=65534 --clear-groups " + cmd;
  const fbtest::ShellResult r = Shell(cmd);
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(Count(r.out, "the settings, the replays and the log of this session will not be kept"),
            1u)
      << r.out;
  EXPECT_NE(r.out.find(c.reason), std::string::npos) << r.out;
  std::error_code ec;
  EXPECT_FALSE(fs::exists(home + "/Fusebox/fusebox/fusebox.log", ec)) << "nothing was kept";
  fs::permissions(dir + "/Fusebox/fusebox", fs::perms(0755), ec);
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    App, UnwritableDataFolder,
    ::testing::Values(FolderCase{"ReadOnly", ReadOnly,
                                 "fusebox cannot be written (Permission denied)"},
                      FolderCase{"CannotBeMade", CannotBeMade, "the data folder cannot be made"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

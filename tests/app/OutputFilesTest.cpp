// The files the program writes, as a user meets them: a whole file (bake --out, sim --json and
// --csv) is refused where something other than a regular file stands and leaves it as it was; a
// stream (the log file, the analytics lines) goes wherever a shell's redirection would; a write
// that fails is a non-zero exit that names the file, never a success.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/ParamName.h"
#include "tests/support/Shell.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A folder of its own per test, which the unprivileged user of the read-only case may enter.
std::string TestFolder() {
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  for (char& c : name)
    if (c == '/') c = '_';
  const std::string dir =
      ::testing::TempDir() + "fusebox_outputs_" + std::to_string(getpid()) + "_" + name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms(0755));
  return dir;
}

struct Output {
  const char* name;
  const char* args;  // {} stands for the target
  const char* what;  // as the messages name it
  bool whole;
};

struct Target {
  const char* name;
  // Puts the thing at `dir`'s target and returns the target's path.
  std::string (*make)(const std::string& dir);
  const char* refusal;        // why a whole file is refused ($DIR: the test's folder)
  const char* streamRefusal;  // why a stream is, or "" when a stream takes it
  bool unprivileged = false;  // run the program as a user the folder's permissions hold back
};

std::string MakeLink(const std::string& dir) {
  std::ofstream(dir + "/real.txt") << "real";
  fs::create_symlink(dir + "/real.txt", dir + "/out");
  return dir + "/out";
}
std::string MakeDevice(const std::string& dir) {
  const std::string path = dir + "/device";
  struct stat st {};
  if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
      ::lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode))
    return path;
  // Where we may not make one (or get a plain file, as under Node), the system's null device
  // serves, but only for a user who could not replace it anyway.
  return geteuid() != 0 ? "/dev/null" : "";
}
std::string MakePipe(const std::string& dir) {
  ::mkfifo((dir + "/out").c_str(), 0666);
  return dir + "/out";
}
std::string MakeFolder(const std::string& dir) {
  fs::create_directories(dir + "/out/inside");
  return dir + "/out";
}
std::string MissingFolder(const std::string& dir) { return dir + "/missing/out"; }
std::string ReadOnlyFolder(const std::string& dir) {
  fs::create_directories(dir + "/ro");
  fs::permissions(dir + "/ro", fs::perms(0555));
  return dir + "/ro/out";
}

const Output kOutputs[] = {
    {"BakeOut", "bake --scene Game2 --out {}", "baked mesh", true},
    {"SimJson", "sim --matches 1 --json {}", "JSON file", true},
    {"SimCsv", "sim --matches 1 --csv {}", "CSV file", true},
    // Refused before a window opens: no display needed.
    {"WindowRecord", "--record {} --frames 1", "replay", true},
    {"WindowScreenshot", "--screenshot {} --frames 1", "screenshot", true},
    {"RunLogFile", "run --frames 30 --log-file {}", "log file", false},
    {"RunAnalytics", "run --start kid --frames 30 --analytics {}", "analytics file", false},
    {"SimLogFile", "sim --matches 1 --log-file {}", "log file", false},
};

const Target kTargets[] = {
    {"Link", MakeLink, "it is a symbolic link, not a regular file (left as it is)", ""},
    {"Device", MakeDevice, "it is a device, not a regular file (left as it is)", ""},
    {"Pipe", MakePipe, "it is a pipe, not a regular file (left as it is)",
     "it is a pipe that nothing reads"},
    {"Folder", MakeFolder, "it is a folder, not a regular file (left as it is)", "it is a folder"},
    {"MissingFolder", MissingFolder, "the folder $DIR/missing does not exist",
     "the folder $DIR/missing does not exist"},
    {"ReadOnlyFolder", ReadOnlyFolder, "the folder $DIR/ro cannot be written (Permission denied)",
     "the folder $DIR/ro cannot be written (Permission denied)", true},
};

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

class BadTarget : public ::testing::TestWithParam<std::tuple<Output, Target>> {};

TEST_P(BadTarget, is_refused_or_written_through_by_the_outputs_rule) {
  const auto& [out, target] = GetParam();
  const std::string dir = TestFolder();
  const std::string path = target.make(dir);
  if (path.empty()) GTEST_SKIP() << "no device of our own can be made here";
  struct stat before {};
  const bool existed = ::lstat(path.c_str(), &before) == 0;
  std::string cmd = std::string(FUSEBOX_BIN) + " " + Replace(out.args, "{}", fbtest::Quote(path));
  // Root writes into any folder: the read-only case runs as a user the permissions hold back.
  if (target.unprivileged && geteuid() == 0)
    cmd = "setpriv --reuid=65534 --regid=65534 --clear-groups " + cmd;
  const fbtest::ShellResult r = fbtest::Shell("env -u DISPLAY SDL_VIDEODRIVER=offscreen " + cmd);
  if (r.out.find("the window is not available in this build") != std::string::npos)
    GTEST_SKIP() << "a build without the window";
  const std::string reason = out.whole ? target.refusal : target.streamRefusal;
  if (reason.empty()) {
    EXPECT_EQ(r.code, 0) << r.out;
  } else {
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("cannot write the " + std::string(out.what) + " " + path + ": " +
                         Replace(reason, "$DIR", dir)),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("[1/1]"), std::string::npos) << "refused before the first match";
  }
  struct stat after {};
  EXPECT_EQ(::lstat(path.c_str(), &after) == 0, existed) << r.out;
  if (existed) {
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << "it is what it was";
    EXPECT_EQ(after.st_ino, before.st_ino);
  }
  if (out.whole && fs::exists(dir + "/real.txt")) {
    EXPECT_EQ(ReadAll(dir + "/real.txt"), "real");
  }
  // No side file is left behind anywhere in the folder.
  for (const auto& e : fs::recursive_directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  std::error_code ec;
  fs::permissions(dir + "/ro", fs::perms(0755), ec);
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(App, BadTarget,
                         ::testing::Combine(::testing::ValuesIn(kOutputs),
                                            ::testing::ValuesIn(kTargets)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

struct WriteFailure {
  const char* name;
  const char* args;  // {} stands for the file
  const char* file;  // "": a fresh file in the test's folder, filled with "old" first
  const char* message;
};
std::ostream& operator<<(std::ostream& os, const WriteFailure& c) { return os << c.name; }

class FailedWrite : public ::testing::TestWithParam<WriteFailure> {};

// Streams meet a full device; whole files a file-size limit of 0 (ulimit -f 0, with the signal
// it raises ignored), as a full disk would stop them. A whole file's old content stays.
TEST_P(FailedWrite, is_a_non_zero_exit_that_names_the_file) {
  const WriteFailure& c = GetParam();
  const std::string dir = TestFolder();
  const bool whole = std::string(c.file).empty();
  const std::string path = whole ? dir + "/out" : c.file;
  if (whole) std::ofstream(path) << "old";
  const std::string cmd = std::string(FUSEBOX_BIN) + " " + Replace(c.args, "{}", path);
  const fbtest::ShellResult r =
      fbtest::Shell(whole ? "sh -c \"trap '' XFSZ; ulimit -f 0; exec " + cmd + "\"" : cmd);
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find(Replace(c.message, "{}", path)), std::string::npos) << r.out;
  if (whole) {
    EXPECT_EQ(ReadAll(path), "old");
    for (const auto& e : fs::directory_iterator(dir))
      EXPECT_EQ(e.path().filename(), "out") << "a side file was left";
  }
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    App, FailedWrite,
    ::testing::Values(
        WriteFailure{"RunLogFile", "run --start kid --frames 30 --log-file {}", "/dev/full",
                     "cannot write the log file /dev/full: No space left on device"},
        WriteFailure{"RunAnalytics", "run --start kid --frames 30 --analytics {}", "/dev/full",
                     "cannot write the analytics file /dev/full: No space left on device"},
        WriteFailure{"SimLogFile", "sim --matches 1 --log-file {}", "/dev/full",
                     "cannot write the log file /dev/full: No space left on device"},
        WriteFailure{"SimAnalytics", "sim --matches 2 --jobs 2 --analytics {}", "/dev/full",
                     "cannot write the analytics file /dev/full: No space left on device"},
        WriteFailure{"BakeOut", "bake --scene Game2 --out {}", "",
                     "cannot write the baked mesh {}: File too large"},
        WriteFailure{"SimJson", "sim --matches 1 --json {}", "",
                     "cannot write the JSON file {}: File too large"},
        WriteFailure{"SimCsv", "sim --matches 1 --csv {}", "",
                     "cannot write the CSV file {}: File too large"}),
    fbtest::ParamName());

}  // namespace

// The writer every output goes through: a whole file appears complete or not at all and only
// where a regular file (or nothing) stood; a stream takes what a shell's redirection would; a
// failed write is reported, never taken for success.
#include "engine/file/OutputFile.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/ParamName.h"

namespace {

namespace fs = std::filesystem;
using fb::OutputFile;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
      if (c == '/') c = '_';
    dir = ::testing::TempDir() + "fusebox_output_" + std::to_string(getpid()) + "_" + name;
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // What the folder holds besides `keep`: a left-over side file shows here.
  std::vector<std::string> Others(const std::string& keep) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename() != keep) out.push_back(e.path().filename().string());
    return out;
  }
  std::string dir;
};

TEST_F(OutputFileTest, a_whole_file_replaces_the_old_one_keeping_its_permissions) {
  const std::string path = dir + "/out.txt";
  std::ofstream(path) << "old";
  fs::permissions(path, fs::perms(0640));
  std::string error;
  ASSERT_TRUE(fb::WriteFileWhole(path, "new text", "", error)) << error;
  EXPECT_EQ(ReadAll(path), "new text");
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
  EXPECT_TRUE(Others("out.txt").empty());
}

// A new file takes what the umask leaves, and is always the owner's to read back (the browser
// build's umask is 0777).
TEST_F(OutputFileTest, a_new_file_is_readable_by_its_owner_whatever_the_umask) {
  struct Case {
    mode_t umask, expected;
  } cases[] = {{022, 0644}, {077, 0600}, {0777, 0600}};
  for (const Case& c : cases) {
    const std::string path = dir + "/new-" + std::to_string(c.umask);
    const mode_t old = ::umask(c.umask);
    std::string error;
    const bool written = fb::WriteFileWhole(path, "text", "", error);
    ::umask(old);
    ASSERT_TRUE(written) << error;
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(c.expected)) << "umask " << c.umask;
    EXPECT_EQ(ReadAll(path), "text");
  }
}

TEST_F(OutputFileTest, the_target_stays_as_it_was_until_the_commit) {
  const std::string path = dir + "/out.txt";
  std::ofstream(path) << "old";
  OutputFile f;
  std::string error;
  ASSERT_TRUE(f.OpenWhole(path, "", error)) << error;
  ASSERT_TRUE(f.Write("half"));
  EXPECT_EQ(ReadAll(path), "old");
  EXPECT_EQ(ReadAll(f.sidePath()), "half");
  ASSERT_TRUE(f.Write(" and the rest"));
  ASSERT_TRUE(f.Commit(error)) << error;
  EXPECT_EQ(ReadAll(path), "half and the rest");
  EXPECT_TRUE(Others("out.txt").empty());
}

TEST_F(OutputFileTest, an_abandoned_file_leaves_the_old_one_and_no_side_file) {
  const std::string path = dir + "/out.txt";
  std::ofstream(path) << "old";
  {
    OutputFile f;
    std::string error;
    ASSERT_TRUE(f.OpenWhole(path, "", error)) << error;
    f.Write("never finished");
  }
  EXPECT_EQ(ReadAll(path), "old");
  EXPECT_TRUE(Others("out.txt").empty());
}

TEST_F(OutputFileTest, a_kept_side_file_stays_where_it_was_named) {
  const std::string path = dir + "/out.txt", side = dir + "/out.txt.partial";
  std::ofstream(path) << "old";
  OutputFile f;
  std::string error;
  ASSERT_TRUE(f.OpenWhole(path, "", error, side)) << error;
  f.Write("so far");
  ASSERT_TRUE(f.Keep(error)) << error;
  EXPECT_EQ(ReadAll(path), "old");
  EXPECT_EQ(ReadAll(side), "so far");
}

// A link put in the target's place while the file was written is not replaced either.
TEST_F(OutputFileTest, a_link_that_appears_before_the_commit_is_refused) {
  const std::string path = dir + "/out.txt", other = dir + "/other.txt";
  std::ofstream(other) << "someone else's";
  OutputFile f;
  std::string error;
  ASSERT_TRUE(f.OpenWhole(path, "", error)) << error;
  f.Write("text");
  fs::create_symlink(other, path);
  EXPECT_FALSE(f.Commit(error));
  EXPECT_EQ(error,
            "cannot write " + path + ": it is a symbolic link, not a regular file (left as it is)");
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(ReadAll(other), "someone else's");
  EXPECT_EQ(Others("out.txt").size(), 1u) << "only other.txt";
}

// What stands at the target; `Make` puts it at `path` and returns the path to write to.
struct TargetCase {
  const char* name;
  std::string (*make)(const std::string& dir);
  bool streamTakes;     // a stream writes there
  const char* refusal;  // the whole file's reason
};
std::ostream& operator<<(std::ostream& os, const TargetCase& c) { return os << c.name; }

std::string MakeLink(const std::string& dir) {
  std::ofstream(dir + "/real.txt") << "real";
  fs::create_symlink(dir + "/real.txt", dir + "/out.txt");
  return dir + "/out.txt";
}
// A device of our own (the null device's numbers) where the system lets us make one; else the
// system's null device itself, which then cannot be replaced by us anyway.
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
std::string MakeFolder(const std::string& dir) {
  fs::create_directories(dir + "/out.txt/inside");
  return dir + "/out.txt";
}
std::string MissingFolder(const std::string& dir) { return dir + "/no/such/folder/out.txt"; }

class OutputTarget : public OutputFileTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(OutputTarget, a_whole_file_is_refused_and_the_target_left_as_it_was) {
  const TargetCase& c = GetParam();
  const std::string path = c.make(dir);
  if (path.empty()) GTEST_SKIP() << "no device of our own can be made here";
  struct stat before {};
  const bool existed = ::lstat(path.c_str(), &before) == 0;
  std::string error;
  EXPECT_FALSE(fb::WriteFileWhole(path, "text", "test file", error));
  std::string reason = c.refusal;
  if (reason.find("$DIR") != std::string::npos) reason.replace(reason.find("$DIR"), 4, dir);
  EXPECT_EQ(error, "cannot write the test file " + path + ": " + reason);
  struct stat after {};
  EXPECT_EQ(::lstat(path.c_str(), &after) == 0, existed);
  if (existed) {
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
  }
  if (fs::exists(dir + "/real.txt")) {
    EXPECT_EQ(ReadAll(dir + "/real.txt"), "real");
  }
}

TEST_P(OutputTarget, a_stream_writes_where_a_shell_would) {
  const TargetCase& c = GetParam();
  const std::string path = c.make(dir);
  if (path.empty()) GTEST_SKIP() << "no device of our own can be made here";
  OutputFile f;
  std::string error;
  const bool opened = f.OpenStream(path, "test file", /*append=*/false, error);
  EXPECT_EQ(opened, c.streamTakes) << error;
  if (!opened) return;
  EXPECT_TRUE(f.Write("through"));
  EXPECT_TRUE(f.Commit(error)) << error;
  if (fs::exists(dir + "/real.txt")) {
    EXPECT_TRUE(fs::is_symlink(path)) << "the link stays a link";
    EXPECT_EQ(ReadAll(dir + "/real.txt"), "through");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Engine, OutputTarget,
    ::testing::Values(TargetCase{"Link", MakeLink, true,
                                 "it is a symbolic link, not a regular file (left as it is)"},
                      TargetCase{"Device", MakeDevice, true,
                                 "it is a device, not a regular file (left as it is)"},
                      TargetCase{"Folder", MakeFolder, false,
                                 "it is a folder, not a regular file (left as it is)"},
                      TargetCase{"MissingFolder", MissingFolder, false,
                                 "the folder $DIR/no/such/folder does not exist"}),
    fbtest::ParamName());

TEST(OutputFile, a_stream_that_cannot_take_its_bytes_fails_and_says_why) {
  OutputFile f;
  std::string error;
  ASSERT_TRUE(f.OpenStream("/dev/full", "log file", /*append=*/false, error)) << error;
  EXPECT_FALSE(f.Write("line\n"));
  EXPECT_FALSE(f.Write("the next is skipped\n"));
  EXPECT_FALSE(f.Commit(error));
  EXPECT_EQ(error, "cannot write the log file /dev/full: No space left on device");
}

}  // namespace

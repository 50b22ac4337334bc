// How the program is put together: the headless commands start without the window and sound
// libraries, and the window path is handed to the window game beside the program.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Shell.h"

namespace {

namespace fs = std::filesystem;

const fs::path kProgram = FUSEBOX_BIN;
const fs::path kWindowProgram = kProgram.parent_path() / "fusebox-window";

// The shared libraries the loader maps when `program` starts (the dynamic loader's own list).
std::string MappedLibraries(const fs::path& program) {
  fbtest::ShellResult r = fbtest::Shell("LD_TRACE_LOADED_OBJECTS=1 '" + program.string() + "'");
  EXPECT_EQ(r.code, 0) << r.out;
  return r.out;
}

// Libraries of the screen and the sound; none of them has any business in `run` or `sim`.
const std::vector<std::string> kScreenLibraries = {"libSDL2",    "libGL",     "libX11", "libpulse",
                                                   "libwayland", "libasound", "libGLX"};

TEST(Program, headless_commands_map_no_window_or_sound_library) {
  const std::string mapped = MappedLibraries(kProgram);
  ASSERT_NE(mapped.find("libBullet"), std::string::npos) << "not a loader listing:\n" << mapped;
  for (const std::string& lib : kScreenLibraries)
    EXPECT_EQ(mapped.find(lib), std::string::npos) << lib << " is mapped:\n" << mapped;
  if (!fs::exists(kWindowProgram)) GTEST_SKIP() << "this build has no window game";
  // The same listing of the window game does show them (the check above can see them).
  EXPECT_NE(MappedLibraries(kWindowProgram).find("libSDL2"), std::string::npos);
}

TEST(Program, window_path_without_the_window_game_fails_with_one_message) {
  if (!fs::exists(kWindowProgram)) GTEST_SKIP() << "this build has no window game";
  const fs::path dir =
      fs::path(::testing::TempDir()) / ("fusebox_alone_" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::copy_file(kProgram, dir / "fusebox", fs::copy_options::overwrite_existing);
  fbtest::ShellResult r = fbtest::Shell("'" + (dir / "fusebox").string() + "' --width 640");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(
      r.out.find("fusebox: cannot start the window game " + (dir / "fusebox-window").string()),
      std::string::npos)
      << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  // The headless commands of that copy still work on their own.
  r = fbtest::Shell("'" + (dir / "fusebox").string() + "' run --frames 1 --seed 3");
  EXPECT_EQ(r.code, 0) << r.out;
  fs::remove_all(dir);
}

}  // namespace

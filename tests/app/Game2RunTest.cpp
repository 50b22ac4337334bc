// The shipped map played headless through the real program: a side button pressed with pointer
// clicks, scripted swipes, the result panel read back from the log.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "tests/support/Shell.h"

namespace {

using RunOutput = fbtest::ShellResult;

RunOutput Fusebox(const std::string& args) {
  return fbtest::Shell(std::string(FUSEBOX_BIN) + " " + args);
}

std::string Tail(const std::string& s) { return s.size() > 3000 ? s.substr(s.size() - 3000) : s; }

TEST(Game2Run, kid_who_never_moves_loses_when_the_clock_runs_out) {
  RunOutput r =
      Fusebox("run --scene Game2 --start kid --frames 40000 --seed 1 --log-level warning");
  ASSERT_EQ(r.code, 0) << Tail(r.out);
  EXPECT_NE(r.out.find("Result: ПРОИГРЫШ"), std::string::npos) << Tail(r.out);
  EXPECT_NE(r.out.find("reward 100"), std::string::npos) << Tail(r.out);
}

// The map with no match clock: gameTime 0 on the HUD and in every difficulty level.
std::string MapWithoutAClock() {
  const std::string path =
      ::testing::TempDir() + "/fusebox_no_clock_" + std::to_string(getpid()) + ".json";
  std::string map = fbtest::ReadFile(FUSEBOX_TEST_DIR "/../assets/scenes/Game2.json");
  map = std::regex_replace(map, std::regex("\"gameTime\": *[-0-9.e]+"), "\"gameTime\": 0");
  std::ofstream(path) << map;
  return path;
}

// Without a clock nothing but escapes ends a match: a kid who never moves is still playing long
// after any level's clock would have run out, and on the maniac side the fourth escape ends it.
TEST(Game2Run, without_a_clock_only_escapes_end_the_match) {
  const std::string map = MapWithoutAClock();
  RunOutput still = Fusebox("run --scene " + map + " --start kid --frames 40000 --seed 1");
  ASSERT_EQ(still.code, 0) << Tail(still.out);
  EXPECT_NE(still.out.find("No result yet: the match clock reads 666."), std::string::npos)
      << Tail(still.out);
  EXPECT_EQ(still.out.find("Call loose"), std::string::npos) << Tail(still.out);

  RunOutput maniac = Fusebox("run --scene " + map + " --start maniac --autopilot --seed 1");
  ASSERT_EQ(maniac.code, 0) << Tail(maniac.out);
  std::smatch result;
  ASSERT_TRUE(std::regex_search(maniac.out, result,
                                std::regex("Result: ПРОИГРЫШ .*\\(match time ([0-9.]+) s\\)")))
      << Tail(maniac.out);
  EXPECT_GT(std::stof(result[1].str()), 200.0f) << "past the Normal maniac side's 200 s clock";
  EXPECT_EQ(maniac.out.find("Call win"), std::string::npos) << Tail(maniac.out);
  int escapes = 0;
  for (size_t at = maniac.out.find(" escaped "); at != std::string::npos;
       at = maniac.out.find(" escaped ", at + 1))
    ++escapes;
  EXPECT_EQ(escapes, 4) << Tail(maniac.out);
  std::filesystem::remove(map);
}

// Which seed the maniac wins depends on every rule of the match, so the test takes the first of
// a few seeds that the maniac on autopilot wins at Easy (most of them), and reads its panel.
TEST(Game2Run, maniac_player_gets_the_victory_panel) {
  RunOutput won;
  for (int seed = 1; seed <= 10 && won.out.empty(); ++seed) {
    RunOutput r =
        Fusebox("run --scene Game2 --start maniac --autopilot --difficulty easy " +
                std::string("--frames 40000 --log-level warning --seed ") + std::to_string(seed));
    ASSERT_EQ(r.code, 0) << Tail(r.out);
    if (r.out.find("Result: ПОБЕДА") != std::string::npos) won = r;
  }
  ASSERT_FALSE(won.out.empty()) << "the maniac won none of seeds 1..10";
  EXPECT_NE(won.out.find("reward 150"), std::string::npos) << Tail(won.out);
}

TEST(Game2Run, scripted_swipes_walk_the_players_kid_to_a_generator_and_repair_it) {
  RunOutput r = Fusebox("run --scene Game2 --start kid --frames 1500 --seed 3 --input " +
                        std::string(FUSEBOX_TEST_DIR) + "/app/fixtures/walk_to_generator.json");
  ASSERT_EQ(r.code, 0) << Tail(r.out);
  // The script swipes the player's kid from its seed-3 spawn point at (18, 14.5) toward the
  // generator at (4.5, 13) and lets go when it gets there (timed for the scene's kid speed: retime
  // the release when that changes). Standing at an unrepaired generator is the only way a kid
  // earns points this early, and the repair shows on the generator itself.
  auto at = r.out.find("Player PlayerKid: score ");
  ASSERT_NE(at, std::string::npos) << Tail(r.out);
  EXPECT_GT(std::stoi(r.out.substr(at + 24)), 0) << Tail(r.out);
  float x = 0, y = 0, z = 0;
  const auto pos = r.out.find(" at (", at);
  ASSERT_NE(pos, std::string::npos) << Tail(r.out);
  ASSERT_EQ(std::sscanf(r.out.c_str() + pos, " at (%f, %f, %f)", &x, &y, &z), 3) << Tail(r.out);
  EXPECT_LT(std::hypot(x - 4.5f, z - 13.0f), 1.5f) << "the kid stops by the generator";
}

}  // namespace

// Replay files: what is written reads back the same, damaged files are refused with the path
// and the fault, the user's folder keeps the newest recordings, and the state hash sees a change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/headless/Replay.h"
#include "engine/core/Transform.h"
#include "engine/runtime/SceneManager.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "tests/support/ParamName.h"
#include "tests/support/SceneTestContext.h"

using fb::app::Replay;
using fb::app::ReplayFromJson;
using fb::app::ReplayToJson;

namespace {

Replay Sample() {
  Replay r;
  r.scene = "Game2";
  r.seed = -7;
  r.side = "maniac";
  r.autopilot = true;
  r.screen = {1600, 900};
  r.dt = {0.016f, 0.0171234f, 0.1f, 0.0005531f};
  r.events = {{1, {fb::PointerEvent::Down, {640.5f, 200}}},
              {1, {fb::PointerEvent::Move, {650, 210.25f}}},
              {3, {fb::PointerEvent::Up, {651, 211}}}};
  r.sizes = {{2, {800, 600}}};
  r.hashes = {{10, 0x9c1f0a3b5d7e2f41ull}, {20, 0x1ull}};
  r.finalHash = 0xfedcba9876543210ull;
  r.outcome = "ПОБЕДА";
  r.maniacScore = 320;
  r.kidsScore = 2100;
  r.reward = 2100;
  r.matchTime = 95.25f;
  r.difficulty = "hard";
  r.start.difficulty = "normal";
  return r;
}

}  // namespace

TEST(ReplayTest, a_recording_reads_back_exactly_frame_times_included) {
  const Replay r = Sample();
  Replay back;
  std::string error;
  ASSERT_TRUE(ReplayFromJson(ReplayToJson(r), "r.json", back, error)) << error;
  EXPECT_EQ(back.scene, r.scene);
  EXPECT_EQ(back.seed, r.seed);
  EXPECT_EQ(back.side, r.side);
  EXPECT_EQ(back.autopilot, r.autopilot);
  EXPECT_EQ(back.difficulty, "hard");
  EXPECT_EQ(back.start.difficulty, "normal");
  EXPECT_EQ(back.screen, r.screen);
  EXPECT_EQ(back.dt, r.dt) << "frame times must come back bit for bit, or the replay drifts";
  ASSERT_EQ(back.events.size(), r.events.size());
  for (size_t i = 0; i < r.events.size(); ++i) {
    EXPECT_EQ(back.events[i].frame, r.events[i].frame);
    EXPECT_EQ(back.events[i].event.kind, r.events[i].event.kind);
    EXPECT_EQ(back.events[i].event.position, r.events[i].event.position);
  }
  ASSERT_EQ(back.sizes.size(), 1u);
  EXPECT_EQ(back.sizes[0].size, glm::ivec2(800, 600));
  ASSERT_EQ(back.hashes.size(), 2u);
  EXPECT_EQ(back.hashes[0].hash, 0x9c1f0a3b5d7e2f41ull);
  EXPECT_EQ(back.finalHash, r.finalHash);
  EXPECT_EQ(back.outcome, r.outcome);
  EXPECT_EQ(back.kidsScore, 2100);
}

struct DamagedReplay {
  const char* name;
  std::string text;
  const char* fault;  // "path: reason"
};

class ReplayDamagedTest : public ::testing::TestWithParam<DamagedReplay> {};

TEST_P(ReplayDamagedTest, is_refused_naming_the_file_path_and_fault) {
  Replay out = Sample();
  std::string error;
  EXPECT_FALSE(ReplayFromJson(GetParam().text, "bad.json", out, error));
  EXPECT_EQ(error.rfind(std::string("bad.json: ") + GetParam().fault, 0), 0u) << error;
  EXPECT_EQ(out.seed, -7) << "a refused file must leave the target as it was";
}

namespace {
// A good replay with one key replaced.
std::string With(const std::string& key, const std::string& value) {
  std::string good =
      R"({"replay": 1, "scene": "Game2", "seed": 1, "side": "kid", "screen": [1280, 720],
    "dt": [0.016, 0.016, 0.016], "events": [{"frame": 0, "type": "down", "x": 1, "y": 2}]})";
  const size_t at = good.find("\"" + key + "\"");
  if (at == std::string::npos)
    return good.substr(0, good.size() - 1) + ", \"" + key + "\": " + value + "}";
  size_t end = at + key.size() + 3;
  int depth = 0;
  for (; end < good.size(); ++end) {
    const char c = good[end];
    if (c == '[' || c == '{') ++depth;
    if (c == ']' || c == '}') {
      if (depth == 0) break;
      --depth;
    }
    if (c == ',' && depth == 0) break;
  }
  return good.substr(0, at) + "\"" + key + "\": " + value + good.substr(end);
}
}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Files, ReplayDamagedTest,
    ::testing::Values(
        DamagedReplay{"not_json", "{\"replay\": 1,", "(root): not valid JSON"},
        DamagedReplay{"newer_format", With("replay", "2"), "replay: format 2 is not known"},
        DamagedReplay{"scene_path", With("scene", "\"../../etc/passwd\""),
                      "scene: expected a scene name"},
        DamagedReplay{"seed_too_big", With("seed", "4294967296"),
                      "seed: expected a 32-bit whole number"},
        DamagedReplay{"side", With("side", "\"ghost\""), "side: expected"},
        DamagedReplay{"difficulty", With("difficulty", "\"nightmare\""), "difficulty: expected"},
        DamagedReplay{"screen", With("screen", "[0, 720]"),
                      "screen: sizes run from 1 to 16384 pixels"},
        DamagedReplay{"dt_zero", With("dt", "[0.016, 0, 0.016]"), "dt[1]: expected a frame time"},
        DamagedReplay{"dt_long", With("dt", "[2]"), "dt[0]: expected a frame time"},
        // Above 0 as a double, 0 as the float a frame time is kept as.
        DamagedReplay{"dt_below_a_float", With("dt", "[0.016, 1e-60]"),
                      "dt[1]: expected a frame time"},
        DamagedReplay{"event_after_the_end",
                      With("events", R"([{"frame": 3, "type": "up", "x": 1, "y": 2}])"),
                      "events[0].frame: frames run in order from 0 to 2"},
        DamagedReplay{"event_type",
                      With("events", R"([{"frame": 0, "type": "tap", "x": 1, "y": 2}])"),
                      "events[0].type: expected"},
        DamagedReplay{"event_x",
                      With("events", R"([{"frame": 0, "type": "up", "x": "left", "y": 2}])"),
                      "events[0].x: expected a pixel coordinate"},
        DamagedReplay{"hash", With("hashes", R"([{"time": 10, "hash": "xyz"}])"),
                      "hashes[0].hash: expected 16 hex digits"},
        DamagedReplay{"start_clock_negative", With("start", R"({"clock": -1})"),
                      "start.clock: expected seconds from 0 to"},
        DamagedReplay{"start_frame_fraction", With("start", R"({"frame": 1.5})"),
                      "start.frame: expected a whole number"},
        DamagedReplay{"start_random_three_words",
                      With("start", R"({"random": {"words": [1, 2, 3], "seed": 0}})"),
                      "start.random.words: expected four 32-bit words"},
        DamagedReplay{"start_random_word_too_big",
                      With("start", R"({"random": {"words": [1, 2, 3, 4294967296], "seed": 0}})"),
                      "start.random.words[3]: expected a 32-bit word"},
        DamagedReplay{"start_random_zero",
                      With("start", R"({"random": {"words": [0, 0, 0, 0], "seed": 0}})"),
                      "start.random.words: four zero words are no generator state"},
        DamagedReplay{"start_difficulty", With("start", R"({"difficulty": "Hard"})"),
                      "start.difficulty: expected \"easy\", \"normal\", \"hard\" or \"\""},
        DamagedReplay{"size_entry", With("sizes", R"([{"frame": 1, "w": 0, "h": 5}])"),
                      "sizes[0]: sizes run from 1 to 16384 pixels"},
        DamagedReplay{
            "missing_dt",
            R"({"replay": 1, "scene": "Game2", "seed": 1, "side": "kid", "screen": [1, 1]})",
            "dt: missing"}),
    fbtest::ParamName());

// The result the window saw is only compared, never a fault; a match time no float can hold is
// left out rather than kept as infinity, which would not survive being written again.
TEST(ReplayTest, a_result_time_beyond_a_float_is_left_out_and_the_file_still_reads_back) {
  std::string text = With("dt", "[0.016, 0.016, 0.016]");
  text.insert(text.rfind('}'), R"(, "result": {"outcome": "", "time": 3.1e43})");
  Replay r;
  std::string error;
  ASSERT_TRUE(ReplayFromJson(text, "r.json", r, error)) << error;
  EXPECT_EQ(r.matchTime, 0.0f);
  Replay back;
  const std::string written = ReplayToJson(r);
  ASSERT_TRUE(ReplayFromJson(written, "w.json", back, error)) << error;
  EXPECT_EQ(ReplayToJson(back), written);
}

// A replay starts from the menu's level where its recording began, so that the recorded presses
// on the menu lead to the level it was played at. A file from before the menu's level was kept
// apart holds only that first level, under "difficulty", and is read as it was recorded.
TEST(ReplayTest, plays_from_the_menus_level_where_the_recording_began) {
  fb::app::Options given;
  Replay r = Sample();
  fb::app::Options o = fb::app::ReplayOptions(given, r);
  EXPECT_EQ(o.difficulty, "normal");
  EXPECT_TRUE(o.difficultyGiven);
  r.start.difficulty.clear();
  o = fb::app::ReplayOptions(given, r);
  EXPECT_EQ(o.difficulty, "hard");
  r.difficulty.clear();
  given.difficulty = "easy";
  o = fb::app::ReplayOptions(given, r);
  EXPECT_EQ(o.difficulty, "easy") << "a file with no level leaves the options' one";
}

TEST(ReplayTest, the_folder_keeps_the_newest_recordings_and_nothing_else_is_touched) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("fusebox-replays-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto touch = [&](const std::string& name) { std::ofstream(dir / name) << "{}"; };
  for (int i = 0; i < 23; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "replay-20261223-1600%02d.json", i);
    touch(name);
  }
  touch("replay-20261223-160022-2.json");  // the second of that second: newer than its first
  touch("notes.json");
  // Side files of writes that never finished: old ones go, one being written now stays.
  touch("replay-20261223-150000.json.tmp");
  touch("replay-20261223-150001.json.tmp-Ab12Cd");
  touch("replay-20261223-160023.json.tmp-Xy34Zw");
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  std::filesystem::last_write_time(dir / "replay-20261223-150000.json.tmp", old);
  std::filesystem::last_write_time(dir / "replay-20261223-150001.json.tmp-Ab12Cd", old);
  // Not the pruning's to count or to remove: a link and a folder under a replay's name.
  std::filesystem::create_symlink(dir / "notes.json", dir / "replay-20261223-150002.json");
  std::filesystem::create_directories(dir / "replay-20261223-150003.json");
  fb::app::PruneReplays(dir.string() + "/", 20);
  EXPECT_FALSE(std::filesystem::exists(dir / "replay-20261223-150000.json.tmp"));
  EXPECT_FALSE(std::filesystem::exists(dir / "replay-20261223-150001.json.tmp-Ab12Cd"));
  EXPECT_TRUE(std::filesystem::exists(dir / "replay-20261223-160023.json.tmp-Xy34Zw"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "replay-20261223-150002.json"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "replay-20261223-150003.json"));
  std::filesystem::remove(dir / "replay-20261223-160023.json.tmp-Xy34Zw");
  std::filesystem::remove(dir / "replay-20261223-150002.json");
  std::filesystem::remove(dir / "replay-20261223-150003.json");
  EXPECT_FALSE(std::filesystem::exists(dir / "replay-20261223-160003.json"));
  EXPECT_TRUE(std::filesystem::exists(dir / "replay-20261223-160004.json"));
  EXPECT_TRUE(std::filesystem::exists(dir / "replay-20261223-160022-2.json"));
  EXPECT_TRUE(std::filesystem::exists(dir / "notes.json"));
  int left = 0;
  for (auto& e : std::filesystem::directory_iterator(dir))
    left += e.path().filename().string().rfind("replay-", 0) == 0;
  EXPECT_EQ(left, 20);
  const std::string next = fb::app::NewReplayPath(dir.string() + "/");
  EXPECT_EQ(next.rfind(dir.string() + "/replay-", 0), 0u) << next;
  EXPECT_FALSE(std::filesystem::exists(next));
  std::filesystem::remove_all(dir);
}

TEST(ReplayTest, the_state_hash_sees_a_moved_kid_a_score_and_the_clock) {
  fbtest::SceneTestContext ctx(1.0f / 60.0f, 2);
  EXPECT_EQ(fb::app::HashMatchState(), 0u) << "no match controller, no hash";
  const std::string oldDirectory = fb::SceneManager::sceneDirectory();
  fb::SceneManager::SetSceneDirectory(std::string(FUSEBOX_ASSET_DIR) + "/scenes");
  ASSERT_TRUE(static_cast<bool>(fb::SceneManager::LoadImmediately("Game2")));
  fb::SceneManager::SetSceneDirectory(oldDirectory);
  ctx.Step(1);
  fb::GameController* gc = fb::GameController::instance.get();
  gc->StartGame(false);
  ctx.Step(3);
  const uint64_t before = fb::app::HashMatchState();
  EXPECT_EQ(fb::app::HashMatchState(), before) << "the same state hashes the same";
  fb::Character* kid = gc->kids.back().get();
  const glm::vec3 at = kid->transform().position();
  kid->transform().SetPosition(at + glm::vec3(0.001f, 0, 0));
  EXPECT_NE(fb::app::HashMatchState(), before) << "a kid a millimetre away";
  kid->transform().SetPosition(at);
  EXPECT_EQ(fb::app::HashMatchState(), before);
  kid->SetScore(kid->score() + 1);
  EXPECT_NE(fb::app::HashMatchState(), before) << "a score";
  kid->SetScore(kid->score() - 1);
  ctx.Step(1);
  EXPECT_NE(fb::app::HashMatchState(), before) << "a frame later";

  // Hashes every 10 s of match time, one per mark even on a long frame.
  fb::app::StateHasher hasher;
  ctx.SetDt(0.5f);
  for (int i = 0; i < 70; ++i) {
    ctx.Step(1);
    hasher.Update();
  }
  ASSERT_GE(hasher.hashes().size(), 3u);
  EXPECT_DOUBLE_EQ(hasher.hashes()[0].time, 10.0);
  EXPECT_DOUBLE_EQ(hasher.hashes()[1].time, 20.0);
  EXPECT_TRUE(
      ctx.log->Contains("State hash at 10 s: " + fb::app::HashText(hasher.hashes()[0].hash)));
}

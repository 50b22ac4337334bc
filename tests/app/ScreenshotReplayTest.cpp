// Recorded matches played again: a match played in the window (real frame times, a scripted
// pointer) and a whole match to its result are recorded, then replayed headless with the same
// state hashes and the same result; a recording that was changed is caught where it goes wrong.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/headless/MatchDriver.h"
#include "app/headless/Runner.h"
#include "engine/camera/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/runtime/SceneManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "game/ui/GameOverMenu.h"
#include "game/ui/UIManager.h"
#include "tests/support/SceneTestContext.h"
#include "tests/support/Shell.h"

namespace {

using fbtest::HaveXvfbRun;
using fbtest::OnVirtualDisplay;
using fbtest::Quote;
using fbtest::ReadFile;
using fbtest::Shell;

std::string Tail(const std::string& s) { return s.size() > 2500 ? s.substr(s.size() - 2500) : s; }

// The window program under Xvfb when there is one.
fbtest::ShellResult Window(const std::string& args) {
  std::string cmd = Quote(FUSEBOX_BIN) + " " + args;
  if (HaveXvfbRun()) cmd = OnVirtualDisplay(cmd, 400);
  return Shell(cmd);
}

std::string Base(const std::string& what) {
  return ::testing::TempDir() + "/fusebox_replay_" + what + "_" + std::to_string(getpid());
}

// The "Result: ..." line of a run's output ("" when none).
std::string ResultLine(const std::string& out) {
  std::smatch m;
  return std::regex_search(out, m, std::regex("(Result: [^\n]*|No result yet[^\n]*)")) ? m.str(1)
                                                                                       : "";
}

// Pixels of the "End of the replay" banner's pale letters in a 1280 x 720 screenshot (the band a
// third of the way down, where the hints show); -1 when the picture cannot be read.
int BannerLetters(const std::string& png) {
  int w = 0, h = 0, n = 0;
  unsigned char* rgb = stbi_load(png.c_str(), &w, &h, &n, 3);
  if (!rgb) return -1;
  int letters = 0;
  // The messages' column: from the top edge down past the match display's top.
  for (int y = 0; y < h * 300 / 720; ++y)
    for (int x = w * 380 / 1280; x < w * 900 / 1280; ++x) {
      const unsigned char* p = rgb + (static_cast<size_t>(y) * w + x) * 3;
      letters +=
          std::abs(p[0] - 255) <= 25 && std::abs(p[1] - 240) <= 25 && std::abs(p[2] - 200) <= 25;
    }
  stbi_image_free(rgb);
  return letters;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(Replay, a_scripted_match_in_the_window_replays_headless_frame_for_frame) {
  if (!HaveXvfbRun() && !std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  const std::string base = Base("window"), rec = base + ".json";
  auto played =
      Window("--frames 200 --start kid --input " +
             Quote(std::string(FUSEBOX_TEST_DIR) + "/app/fixtures/walk_to_generator.json") +
             " --record " + Quote(rec) + " --settings " + Quote(base + ".settings.json") +
             " --log-file " + Quote(base + ".log"));
  ASSERT_EQ(played.code, 0) << Tail(played.out);
  const std::string recording = ReadFile(rec);
  ASSERT_NE(recording.find("\"side\":\"kid\""), std::string::npos) << recording.substr(0, 300);
  const std::string windowLog = ReadFile(base + ".log");

  auto replayed = Shell(Quote(FUSEBOX_BIN) + " run --replay " + Quote(rec));
  EXPECT_EQ(replayed.code, 0) << Tail(replayed.out);
  EXPECT_NE(replayed.out.find("The replay played out as recorded"), std::string::npos)
      << Tail(replayed.out);
  // The same hashes in both logs, line for line.
  std::regex hashLine("State hash at [0-9]+ s: [0-9a-f]{16}");
  std::string windowHashes, replayHashes;
  for (std::sregex_iterator it(windowLog.begin(), windowLog.end(), hashLine), end; it != end; ++it)
    windowHashes += it->str() + "\n";
  for (std::sregex_iterator it(replayed.out.begin(), replayed.out.end(), hashLine), end; it != end;
       ++it)
    replayHashes += it->str() + "\n";
  EXPECT_EQ(replayHashes, windowHashes);

  // One frame time changed early on: the replay says it went another way.
  std::string changed = recording;
  const size_t dt = changed.find("\"dt\":[");
  ASSERT_NE(dt, std::string::npos);
  changed.replace(dt, 6, "\"dt\":[0.0999,");  // one more frame, a long one, at the start
  std::ofstream(base + ".changed.json") << changed;
  auto diverged = Shell(Quote(FUSEBOX_BIN) + " run --replay " + Quote(base + ".changed.json"));
  EXPECT_EQ(diverged.code, 3) << Tail(diverged.out);
  EXPECT_NE(diverged.out.find("fusebox: the replay "), std::string::npos) << Tail(diverged.out);
  for (const char* suffix : {".json", ".changed.json", ".settings.json", ".log"})
    std::remove((base + suffix).c_str());
}

TEST(Replay, a_whole_recorded_match_ends_the_same_when_replayed) {
  if (!HaveXvfbRun() && !std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  const std::string base = Base("whole"), rec = base + ".json";
  // 16000 frames: more than the 200 s clock of a Normal match on the maniac side.
  auto recorded = Window("--screenshot " + Quote(base + ".png") +
                         " --frames 16000 --start maniac --autopilot --seed 11 --record " +
                         Quote(rec) + " --log-file " + Quote(base + ".log"));
  ASSERT_EQ(recorded.code, 0) << Tail(recorded.out);
  const std::string result = ResultLine(recorded.out);
  ASSERT_EQ(result.rfind("Result: ", 0), 0u) << "the match did not finish in the recording:\n"
                                             << Tail(recorded.out);
  const std::string log = ReadFile(base + ".log");

  auto replayed = Shell(Quote(FUSEBOX_BIN) + " run --replay " + Quote(rec));
  EXPECT_EQ(replayed.code, 0) << Tail(replayed.out);
  EXPECT_EQ(ResultLine(replayed.out), result);
  EXPECT_GE(Count(log, "State hash at "), 5);
  EXPECT_EQ(Count(replayed.out, "State hash at "), Count(log, "State hash at "));

  // Played back in the window to its end: the same result, "End of the replay" on the screen,
  // and the same hashes in the window's log. Part way through, no banner yet.
  auto watched = Window("--replay " + Quote(rec) + " --screenshot " + Quote(base + ".end.png") +
                        " --frames 100000 --log-file " + Quote(base + ".watched.log"));
  ASSERT_EQ(watched.code, 0) << Tail(watched.out);
  EXPECT_EQ(ResultLine(watched.out), result);
  const std::string watchedLog = ReadFile(base + ".watched.log");
  EXPECT_NE(watchedLog.find("Replay: End of the replay after "), std::string::npos)
      << Tail(watchedLog);
  EXPECT_EQ(Count(watchedLog, "State hash at "), Count(log, "State hash at "));
  auto partWay = Window("--replay " + Quote(rec) + " --screenshot " + Quote(base + ".part.png") +
                        " --frames 120");
  ASSERT_EQ(partWay.code, 0) << Tail(partWay.out);
  EXPECT_GT(BannerLetters(base + ".end.png"), 400) << "no \"End of the replay\" at the end";
  const int early = BannerLetters(base + ".part.png");
  EXPECT_GE(early, 0);
  EXPECT_LT(early, 40) << "the banner showed before the end";

  // Another generator state in the file (the match as another seed would lay it out): the first
  // hash already differs.
  nlohmann::json other = nlohmann::json::parse(ReadFile(rec));
  ASSERT_TRUE(other["start"].contains("random")) << other["start"].dump();
  other["start"]["random"]["words"][0] = other["start"]["random"]["words"][0].get<uint32_t>() ^ 1u;
  std::ofstream(base + ".other.json") << other.dump();
  auto diverged = Shell(Quote(FUSEBOX_BIN) + " run --replay " + Quote(base + ".other.json"));
  EXPECT_EQ(diverged.code, 3);
  EXPECT_NE(diverged.out.find("the replay went another way by 10 s of match time"),
            std::string::npos)
      << Tail(diverged.out);
  // It stops there: one hash taken, some 10 s of the match played, not the recording's whole.
  EXPECT_EQ(Count(diverged.out, "State hash at "), 1) << Tail(diverged.out);
  std::smatch played;
  ASSERT_TRUE(std::regex_search(diverged.out, played, std::regex("Replayed ([0-9]+) frames")))
      << Tail(diverged.out);
  EXPECT_LT(std::stoll(played[1].str()), 11 * 60) << Tail(diverged.out);
  for (const char* suffix :
       {".json", ".other.json", ".png", ".log", ".end.png", ".part.png", ".watched.log"})
    std::remove((base + suffix).c_str());
}

TEST(Replay, a_file_that_is_no_replay_gets_one_message) {
  const std::string base = Base("bad");
  std::ofstream(base + ".json") << "{\"replay\": 1, \"scene\": \"../x\"}";
  for (const auto& [file, message] :
       {std::pair{base + ".json", base + ".json: scene: expected a scene name"},
        std::pair{base + ".missing.json", "cannot read the replay " + base + ".missing.json"},
        std::pair{std::string("/"), std::string("cannot read the replay / (not a file)")}}) {
    auto r = Shell(Quote(FUSEBOX_BIN) + " run --replay " + Quote(file));
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find(message), std::string::npos) << r.out;
    EXPECT_EQ(Count(r.out, "\n"), 1) << r.out;
  }
  std::remove((base + ".json").c_str());
}

namespace {

// Where a player taps in the window's 1280 x 720 match (maniac side on autopilot, seed 11, frames
// of 1/60 s) to play again and then pick the kid side: worked out by playing the same match
// headless here, which the window plays frame for frame the same.
struct PlayAgainTaps {
  long long again = -1;  // frame of the press on the result panel's restart button
  glm::vec2 restart{0, 0};
  long long side = -1;  // frame of the press on the kid side button after the reload
  glm::vec2 kid{0, 0};
};

PlayAgainTaps FindPlayAgainTaps() {
  fbtest::RegisterAll();
  fbtest::ResetEngineStatics();
  PlayAgainTaps taps;
  fb::app::Options o;
  o.seed = 11;
  o.start = "maniac";
  o.autopilot = true;
  o.logLevel = "error";
  fb::app::MatchDriver driver(o);
  std::string error;
  if (!fb::app::SetUpMatch(o, driver, error)) return taps;
  fb::Log::ClearSinks();
  fb::Screen::SetSize(1280, 720);
  if (!fb::SceneManager::LoadImmediately("Game2")) return taps;
  while (driver.frames() < 20000 && !driver.MatchOver()) driver.Step(o.dt);
  for (int i = 0; i < 60; ++i) driver.Step(o.dt);  // the result panel settles
  fb::SceneManager::active()->ForEachObject([&](fb::GameObject& go) {
    if (auto* p = go.GetComponent<fb::Panel>(); p && go.activeInHierarchy() && p->restartButt)
      taps.restart = p->restartButt->GetComponent<fb::RectTransform>()->ScreenRect().center();
  });
  if (taps.restart == glm::vec2(0, 0)) return taps;
  taps.again = driver.frames();
  fb::Input::Push({fb::PointerEvent::Down, taps.restart});
  driver.Step(o.dt);
  fb::Input::Push({fb::PointerEvent::Up, taps.restart});
  driver.Step(o.dt);
  for (int i = 0; i < 10; ++i) driver.Step(o.dt);  // the reload and the menu's first frames
  fb::UIManager* ui = fb::UIManager::instance.get();
  if (ui && ui->buttChild && ui->buttChild->isActiveAndEnabled()) {
    taps.side = driver.frames();
    taps.kid = ui->buttChild->GetComponent<fb::RectTransform>()->ScreenRect().center();
  }
  fb::SceneManager::CancelPendingLoad();
  fb::SceneManager::Unload();
  fbtest::ResetEngineStatics();
  return taps;
}

std::string Tap(long long frame, glm::vec2 at) {
  auto event = [&](long long f, const char* type) {
    return "{\"frame\": " + std::to_string(f) + ", \"type\": \"" + type +
           "\", \"x\": " + std::to_string(at.x) + ", \"y\": " + std::to_string(at.y) + "}";
  };
  return event(frame, "down") + ", " + event(frame + 1, "up");
}

}  // namespace

TEST(Replay, a_match_after_play_again_in_the_window_is_a_recording_of_its_own) {
  if (!HaveXvfbRun() && !std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  const PlayAgainTaps taps = FindPlayAgainTaps();
  ASSERT_GE(taps.again, 0) << "no restart button on the result panel";
  ASSERT_GE(taps.side, 0) << "no kid side button after the reload";
  const std::string base = Base("again"), rec = base + ".json";
  std::ofstream(base + ".input.json") << "{\"events\": [" << Tap(taps.again, taps.restart) << ", "
                                      << Tap(taps.side, taps.kid) << "]}";
  // 25 s of the second match: two state hashes.
  const long long frames = taps.side + 2 + 25 * 60;
  auto played = Window("--screenshot " + Quote(base + ".png") + " --frames " +
                       std::to_string(frames) + " --start maniac --autopilot --seed 11 --input " +
                       Quote(base + ".input.json") + " --record " + Quote(rec));
  ASSERT_EQ(played.code, 0) << Tail(played.out);
  const nlohmann::json second = nlohmann::json::parse(ReadFile(rec));
  EXPECT_EQ(second["side"], "kid");
  EXPECT_EQ(second["start"]["reload"], true);
  EXPECT_FALSE(second["autopilot"].get<bool>());
  EXPECT_EQ(second["dt"].size(), static_cast<size_t>(frames - taps.again - 2))
      << "the second match's file starts at the reload";
  ASSERT_EQ(second["hashes"].size(), 2u) << second["hashes"].dump();
  EXPECT_EQ(second["hashes"][0]["time"], 10);

  auto replayed = Shell(Quote(FUSEBOX_BIN) + " run --replay " + Quote(rec));
  EXPECT_EQ(replayed.code, 0) << Tail(replayed.out);
  EXPECT_NE(replayed.out.find("The replay played out as recorded (2 state hashes"),
            std::string::npos)
      << Tail(replayed.out);
  // The window plays it back too: the scene loads in its first frame, as it did after the tap.
  auto watched = Window("--replay " + Quote(rec) + " --screenshot " + Quote(base + ".end.png") +
                        " --frames 100000 --log-file " + Quote(base + ".watched.log"));
  ASSERT_EQ(watched.code, 0) << Tail(watched.out);
  EXPECT_EQ(ResultLine(watched.out), ResultLine(replayed.out));
  const std::string watchedLog = ReadFile(base + ".watched.log");
  EXPECT_NE(watchedLog.find("Replay: End of the replay after "), std::string::npos);
  EXPECT_EQ(Count(watchedLog, "State hash at "), 2) << Tail(watchedLog);
  for (const char* suffix : {".json", ".input.json", ".png", ".end.png", ".watched.log"})
    std::remove((base + suffix).c_str());
}

namespace {

// The start menu's difficulty and kid buttons in a 1280 x 720 window, from the map itself.
struct MenuTaps {
  glm::vec2 difficulty{0, 0}, kid{0, 0};
};

MenuTaps FindMenuTaps() {
  fbtest::RegisterAll();
  fbtest::ResetEngineStatics();
  MenuTaps taps;
  fb::Screen::SetSize(1280, 720);
  if (fb::SceneManager::LoadImmediately("Game2")) {
    fb::SceneManager::Frame(1.0f / 60.0f);
    if (fb::GameObject* b = fb::SceneManager::active()->Find("btnDifficulty"))
      taps.difficulty = b->GetComponent<fb::RectTransform>()->ScreenRect().center();
    if (fb::UIManager* ui = fb::UIManager::instance.get(); ui && ui->buttChild)
      taps.kid = ui->buttChild->GetComponent<fb::RectTransform>()->ScreenRect().center();
  }
  fb::SceneManager::Unload();
  fbtest::ResetEngineStatics();
  return taps;
}

// A script that presses the difficulty button `presses` times, then the kid side.
std::string MenuScript(const MenuTaps& taps, int presses) {
  std::string events;
  for (int i = 0; i < presses; ++i) events += Tap(10 + 4 * i, taps.difficulty) + ", ";
  return "{\"events\": [" + events + Tap(30, taps.kid) + "]}";
}

struct LevelRow {
  const char* level;
  int presses;  // of the menu's button, from Normal
};

class ReplayAtEachLevel : public ::testing::TestWithParam<LevelRow> {};

// A whole match at a level picked on the window's menu is recorded at that level and replays
// headless to the same result.
TEST_P(ReplayAtEachLevel, a_window_match_replays_headless_to_the_same_result) {
  if (!HaveXvfbRun() && !std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  const LevelRow& row = GetParam();
  const MenuTaps taps = FindMenuTaps();
  ASSERT_NE(taps.difficulty, glm::vec2(0, 0)) << "no difficulty button on the menu";
  ASSERT_NE(taps.kid, glm::vec2(0, 0)) << "no kid side button on the menu";
  const std::string base = Base(std::string("level_") + row.level), rec = base + ".json";
  std::ofstream(base + ".input.json") << MenuScript(taps, row.presses);
  auto played = Window("--screenshot " + Quote(base + ".png") +
                       " --frames 16000 --autopilot --seed 5 --input " +
                       Quote(base + ".input.json") + " --record " + Quote(rec));
  ASSERT_EQ(played.code, 0) << Tail(played.out);
  const std::string result = ResultLine(played.out);
  ASSERT_EQ(result.rfind("Result: ", 0), 0u) << Tail(played.out);
  const nlohmann::json file = nlohmann::json::parse(ReadFile(rec));
  EXPECT_EQ(file["difficulty"], row.level) << "the level the match was played at";
  EXPECT_EQ(file["start"]["difficulty"], "normal") << "the menu's level when it opened";

  auto replayed = Shell(Quote(FUSEBOX_BIN) + " run --replay " + Quote(rec));
  EXPECT_EQ(replayed.code, 0) << Tail(replayed.out);
  EXPECT_EQ(ResultLine(replayed.out), result);
  EXPECT_NE(replayed.out.find("The replay played out as recorded"), std::string::npos)
      << Tail(replayed.out);
  for (const char* suffix : {".json", ".input.json", ".png"}) std::remove((base + suffix).c_str());
}

INSTANTIATE_TEST_SUITE_P(Levels, ReplayAtEachLevel,
                         ::testing::Values(LevelRow{"normal", 0}, LevelRow{"hard", 1},
                                           LevelRow{"easy", 2}),
                         [](const auto& info) { return std::string(info.param.level); });

// The level picked on the menu of a played window is where the menu opens at the next start,
// and where that start's recording begins.
TEST(ReplayAtEachLevel, the_menus_level_is_kept_for_the_next_start) {
  if (!HaveXvfbRun() && !std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  const MenuTaps taps = FindMenuTaps();
  ASSERT_NE(taps.difficulty, glm::vec2(0, 0));
  const std::string base = Base("kept_level"), settings = base + ".settings.json";
  std::ofstream(base + ".input.json")
      << "{\"events\": [" << Tap(10, taps.difficulty) << "]}";  // Normal to Hard
  const std::string common = " --dt 0.05 --settings " + Quote(settings) + " --log-file " +
                             Quote(base + ".log") + " --analytics /dev/null";
  auto first = Window("--frames 20 --input " + Quote(base + ".input.json") + common);
  ASSERT_EQ(first.code, 0) << Tail(first.out);
  EXPECT_EQ(nlohmann::json::parse(ReadFile(settings))["difficulty"], "hard");

  auto second = Window("--frames 5 --record " + Quote(base + ".json") + common);
  ASSERT_EQ(second.code, 0) << Tail(second.out);
  const nlohmann::json file = nlohmann::json::parse(ReadFile(base + ".json"));
  EXPECT_EQ(file["start"]["difficulty"], "hard");
  // The command line still wins, and is not remembered.
  auto named = Window("--frames 5 --difficulty easy --record " + Quote(base + ".json") + common);
  ASSERT_EQ(named.code, 0) << Tail(named.out);
  EXPECT_EQ(nlohmann::json::parse(ReadFile(base + ".json"))["start"]["difficulty"], "easy");
  EXPECT_EQ(nlohmann::json::parse(ReadFile(settings))["difficulty"], "hard");
  for (const char* suffix : {".json", ".input.json", ".settings.json", ".log"})
    std::remove((base + suffix).c_str());
}

}  // namespace

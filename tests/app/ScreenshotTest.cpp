// The game in a window, seen through `fusebox --screenshot`: the menu, a running match and both
// result panels are drawn, and what a player must see is in the picture. Runs under Xvfb with
// Mesa's software renderer (xvfb-run), or on the desktop (or off screen) when there is no xvfb-run.
#include <gtest/gtest.h>

#include <stb_image.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "tests/support/Shell.h"

namespace {

using fbtest::HaveXvfbRun;
using fbtest::OnVirtualDisplay;
using fbtest::Quote;
using fbtest::Shell;
using fbtest::TakeFile;
using RunOutput = fbtest::ShellResult;

std::string Tail(const std::string& s) { return s.size() > 2000 ? s.substr(s.size() - 2000) : s; }

struct Rgb {
  int r, g, b;
};

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;  // top row first
  Rgb at(int x, int y) const {
    const unsigned char* p =
        &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
    return {p[0], p[1], p[2]};
  }
};

// A rectangle in pixels of the 1280 x 720 picture, top left origin (the UI's reference size, so
// the scene's canvas units are pixels here).
struct Box {
  int x0, y0, x1, y1;
};

bool Near(Rgb c, Rgb want, int tolerance) {
  return std::abs(c.r - want.r) <= tolerance && std::abs(c.g - want.g) <= tolerance &&
         std::abs(c.b - want.b) <= tolerance;
}

template <class Pred>
int Count(const Picture& p, Box b, Pred pred) {
  int n = 0;
  for (int y = std::max(0, b.y0); y < std::min(p.height, b.y1); ++y)
    for (int x = std::max(0, b.x0); x < std::min(p.width, b.x1); ++x) n += pred(p.at(x, y)) ? 1 : 0;
  return n;
}

int Area(Box b) { return (b.x1 - b.x0) * (b.y1 - b.y0); }

// The horizontal span of the pixels matching `pred` in `b` (0 when none).
template <class Pred>
int Span(const Picture& p, Box b, Pred pred) {
  int lo = b.x1, hi = b.x0 - 1;
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x)
      if (pred(p.at(x, y))) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
  return hi >= lo ? hi - lo + 1 : 0;
}

size_t DistinctColours(const Picture& p) {
  std::set<int> seen;
  for (size_t i = 0; i + 2 < p.rgb.size(); i += 3 * 7)
    seen.insert(p.rgb[i] << 16 | p.rgb[i + 1] << 8 | p.rgb[i + 2]);
  return seen.size();
}

// Runs the windowed program with `args` and a screenshot path; loads the picture.
::testing::AssertionResult Capture(const std::string& args, Picture& out,
                                   std::string* printed = nullptr) {
  const std::string path = ::testing::TempDir() + "/fusebox_shot_" + std::to_string(getpid()) +
                           "_" + std::to_string(rand()) + ".png";
  std::string cmd = Quote(FUSEBOX_BIN) + " --screenshot " + Quote(path) + " " + args;
  if (HaveXvfbRun()) cmd = OnVirtualDisplay(cmd, 0);
  // Without xvfb-run the desktop's display is used, or SDL's offscreen driver when there is none.
  RunOutput r = Shell(cmd);
  if (printed) *printed = r.out;
  if (r.code != 0)
    return ::testing::AssertionFailure() << "exit " << r.code << ":\n" << Tail(r.out);
  int w = 0, h = 0, n = 0;
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 3);
  std::remove(path.c_str());
  if (!data)
    return ::testing::AssertionFailure() << "no readable PNG at " << path << "\n" << Tail(r.out);
  out.width = w;
  out.height = h;
  out.rgb.assign(data, data + static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  stbi_image_free(data);
  if (w != 1280 || h != 720) return ::testing::AssertionFailure() << "picture is " << w << "x" << h;
  return ::testing::AssertionSuccess();
}

// How many frames the headless runner needs, with `args`, until the result panel shows, and
// the outcome it reads ("" when the match did not end).
struct Ending {
  long long frames = 0;
  std::string outcome;
};
Ending PlayHeadless(const std::string& args) {
  RunOutput r = Shell(Quote(FUSEBOX_BIN) + " run --log-level error " + args);
  Ending e;
  long long frames = 0;
  size_t at = r.out.find("Ran ");
  if (at != std::string::npos && std::sscanf(r.out.c_str() + at, "Ran %lld frames", &frames) == 1)
    e.frames = frames;
  at = r.out.find("Result: ");
  if (at != std::string::npos) {
    size_t end = r.out.find(' ', at + 8);
    e.outcome = r.out.substr(at + 8, end - at - 8);
  }
  return e;
}

bool IsGreen(Rgb c) { return c.g > c.r + 15 && c.g > c.b + 15; }
bool IsWhite(Rgb c) { return c.r > 225 && c.g > 225 && c.b > 225; }
bool IsDark(Rgb c) { return c.r < 70 && c.g < 70 && c.b < 80; }
// The start and restart buttons' blue, and the result panel's outcome word's gold.
const Rgb kButtonBlue{41, 107, 199};
const Rgb kOutcomeGold{255, 230, 89};
bool IsButtonBlue(Rgb c) { return Near(c, kButtonBlue, 30); }
bool IsOutcomeGold(Rgb c) { return Near(c, kOutcomeGold, 40); }

// Where the scene lays out its UI, in pixels of the reference 1280 x 720 screen.
const Box kBottomButton{430, 534, 850, 630};    // "Play as a kid"
const Box kClock{540, 16, 740, 92};             // the match clock and its panel
const Box kOutcomeWord{260, 155, 1020, 265};    // the result panel's outcome word
const Box kRestartButton{460, 525, 820, 615};   // "Play again"
const Box kTurnLeftButton{270, 340, 350, 420};  // the turntable's "<", inside its rounded corners
bool IsTurnButtonGrey(Rgb c) { return Near(c, {47, 55, 63}, 12); }

TEST(Screenshot, menu_shows_the_turntable_and_the_side_button) {
  Picture p;
  ASSERT_TRUE(Capture("--frames 30 --seed 1", p));
  EXPECT_GT(DistinctColours(p), 200u) << "a flat picture: the scene was not drawn";
  // The ground around the turntable.
  EXPECT_GT(Count(p, {0, 0, 1280, 720}, IsGreen), 1280 * 720 / 10);
  // The side button is filled with its colour and carries a white label.
  EXPECT_GT(Count(p, kBottomButton, IsButtonBlue), Area(kBottomButton) * 6 / 10);
  EXPECT_GT(Count(p, kBottomButton, IsWhite), 300);
  // The title in gold at the top.
  EXPECT_GT(Count(p, {440, 40, 840, 130}, [](Rgb c) { return Near(c, {255, 217, 77}, 40); }), 1500);
}

TEST(Screenshot, match_shows_the_hud_clock_over_the_map) {
  Picture p;
  // A seed whose fifth second shows the map, not the sky, behind the clock's panel.
  ASSERT_TRUE(Capture("--frames 300 --seed 4 --start kid --autopilot", p));
  EXPECT_GT(DistinctColours(p), 200u);
  EXPECT_GT(Count(p, {0, 0, 1280, 720}, IsGreen), 1280 * 720 / 10);
  // The clock's digits in white on its dark panel.
  EXPECT_GT(Count(p, kClock, IsWhite), 400);
  EXPECT_GT(Count(p, kClock, IsDark), Area(kClock) / 3);
  // The menu is gone.
  EXPECT_LT(Count(p, kBottomButton, IsButtonBlue), Area(kBottomButton) / 10);
}

// Both result panels, from the real map: a kid on autopilot who escapes (the seed is searched
// with the headless runner, so retuning the map does not break the test), and a kid who never
// moves and loses when the clock runs out; then a click on "Play again" after the win.
TEST(Screenshot, result_panels_show_the_outcome_word_and_restart_brings_the_menu_back) {
  Ending win;
  int seed = 1;
  for (; seed <= 30 && win.outcome != "ПОБЕДА"; ++seed)
    win = PlayHeadless("--start kid --autopilot --seed " + std::to_string(seed));
  ASSERT_EQ(win.outcome, "ПОБЕДА") << "no seed in 1..30 gives an autopiloted kid an escape";
  const int winSeed = seed - 1;
  Ending loss = PlayHeadless("--start kid --seed 1");
  ASSERT_EQ(loss.outcome, "ПРОИГРЫШ");

  struct Shot {
    const char* outcome;
    std::string args;
    Picture picture;
  } shots[] = {
      {"ПОБЕДА",
       "--start kid --autopilot --seed " + std::to_string(winSeed) + " --frames " +
           std::to_string(win.frames + 30),
       {}},
      {"ПРОИГРЫШ", "--start kid --seed 1 --frames " + std::to_string(loss.frames + 30), {}},
  };
  for (Shot& s : shots) {
    std::string printed;
    ASSERT_TRUE(Capture(s.args, s.picture, &printed)) << s.args;
    EXPECT_NE(printed.find(std::string("Result: ") + s.outcome), std::string::npos)
        << Tail(printed);
    EXPECT_GT(Count(s.picture, kOutcomeWord, IsOutcomeGold), 1500)
        << s.outcome << ": the outcome word is missing";
    EXPECT_GT(Count(s.picture, kRestartButton, IsButtonBlue), Area(kRestartButton) * 6 / 10)
        << s.outcome;
    EXPECT_GT(Count(s.picture, kRestartButton, IsWhite), 300)
        << s.outcome << ": the restart label is missing";
  }
  // "Play again" reloads the map: the turntable menu is back and the panel is gone.
  const std::string script =
      ::testing::TempDir() + "/fusebox_restart_" + std::to_string(getpid()) + ".json";
  {
    FILE* f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    const long long at = win.frames + 30;
    const int x = (kRestartButton.x0 + kRestartButton.x1) / 2,
              y = 720 - (kRestartButton.y0 + kRestartButton.y1) / 2;
    std::fprintf(
        f,
        R"({"events": [{"frame": %lld, "type": "down", "x": %d, "y": %d}, {"frame": %lld, "type": "up", "x": %d, "y": %d}]})",
        at, x, y, at + 1, x, y);
    std::fclose(f);
  }
  Picture again;
  std::string printed;
  ASSERT_TRUE(Capture("--start kid --autopilot --seed " + std::to_string(winSeed) + " --input " +
                          Quote(script) + " --frames " + std::to_string(win.frames + 90),
                      again, &printed));
  std::remove(script.c_str());
  EXPECT_NE(printed.find("No result yet"), std::string::npos) << "the result panel is still up:\n"
                                                              << Tail(printed);
  EXPECT_GT(Count(again, kTurnLeftButton, IsTurnButtonGrey), Area(kTurnLeftButton) * 6 / 10)
      << "no turntable menu after the restart";
  EXPECT_GT(Count(again, kBottomButton, IsButtonBlue), Area(kBottomButton) * 6 / 10)
      << "no side button after the restart";

  // The two words are drawn at their own widths: each panel shows its own word, not a stale one.
  const int winSpan = Span(shots[0].picture, kOutcomeWord, IsOutcomeGold);
  const int lossSpan = Span(shots[1].picture, kOutcomeWord, IsOutcomeGold);
  EXPECT_GT(winSpan, 200);
  EXPECT_GT(std::abs(lossSpan - winSpan), 8)
      << "win word " << winSpan << " px, loss word " << lossSpan << " px";
}

// The played game's own loop (real frame times, presentation locked to the display): a side
// picked, some frames played, the log and the match-started notification in the files named. A
// damaged settings file is reported once and replaced; the first hint shown is remembered in it.
TEST(Window, plays_in_real_time_and_writes_its_log_and_notifications) {
  const std::string base = ::testing::TempDir() + "/fusebox_window_" + std::to_string(getpid());
  if (FILE* f = std::fopen((base + ".settings.json").c_str(), "w")) {
    std::fputs("{\"masterVolume\": 7}", f);
    std::fclose(f);
  }
  std::string cmd = Quote(FUSEBOX_BIN) + " --frames 90 --start kid --log-file " +
                    Quote(base + ".log") + " --analytics " + Quote(base + ".jsonl") +
                    " --settings " + Quote(base + ".settings.json");
  if (HaveXvfbRun())
    cmd = OnVirtualDisplay(cmd, 0);
  else if (!std::getenv("DISPLAY"))
    GTEST_SKIP() << "no display and no xvfb-run: a played game needs one";
  RunOutput r = Shell(cmd);
  ASSERT_EQ(r.code, 0) << Tail(r.out);
  EXPECT_NE(TakeFile(base + ".log").find("Analytics: match started"), std::string::npos);
  EXPECT_NE(TakeFile(base + ".jsonl").find("\"match_started\""), std::string::npos);
  const std::string damaged = "masterVolume: must be from 0 to 1; using the defaults";
  const size_t first = r.out.find(damaged);
  EXPECT_NE(first, std::string::npos) << Tail(r.out);
  if (first != std::string::npos) {
    EXPECT_EQ(r.out.find("warning: settings:", first + 1), std::string::npos) << "reported twice";
  }
  // Damaged settings are a warning: "fusebox: " on standard error means the game stopped (the
  // page ends itself on it).
  EXPECT_EQ(r.out.find("fusebox: "), std::string::npos) << Tail(r.out);
  const std::string settings = TakeFile(base + ".settings.json");
  EXPECT_NE(settings.find("\"masterVolume\": 0.8"), std::string::npos) << settings;
  EXPECT_NE(settings.find("\"kid.run\""), std::string::npos)
      << "the first hint was not remembered:\n"
      << settings;
  EXPECT_EQ(TakeFile(base + ".settings.json.bad"), "{\"masterVolume\": 7}");
}

// With a frame time given, the played window counts every frame as that long, whatever it
// really took: the same seed then plays the same match as the headless runner, line for line
// (the page's repeatable matches rest on this).
TEST(Window, a_given_frame_time_plays_the_runners_match) {
  const std::string base = ::testing::TempDir() + "/fusebox_window_dt_" + std::to_string(getpid());
  const std::string match = " --dt 0.05 --frames 300 --start kid --autopilot --seed 3 ";
  std::string cmd = Quote(FUSEBOX_BIN) + match + "--log-file " + Quote(base + ".window.log") +
                    " --analytics /dev/null";
  if (HaveXvfbRun())
    cmd = OnVirtualDisplay(cmd, 400);
  else if (!std::getenv("DISPLAY"))
    GTEST_SKIP() << "no display and no xvfb-run: a played game needs one";
  RunOutput w = Shell(cmd);
  ASSERT_EQ(w.code, 0) << Tail(w.out);
  RunOutput r =
      Shell(Quote(FUSEBOX_BIN) + " run" + match + "--log-file " + Quote(base + ".run.log"));
  ASSERT_EQ(r.code, 0) << Tail(r.out);
  // The window's own lines (its sound device) are not the match's.
  auto matchLines = [](const std::string& log) {
    std::string out;
    size_t at = 0;
    while (at < log.size()) {
      size_t end = log.find('\n', at);
      if (end == std::string::npos) end = log.size();
      const std::string line = log.substr(at, end - at);
      if (line.find("\tno sound: ") == std::string::npos) out += line + "\n";
      at = end + 1;
    }
    return out;
  };
  const std::string window = matchLines(TakeFile(base + ".window.log")),
                    run = matchLines(TakeFile(base + ".run.log"));
  EXPECT_NE(window.find("Spawn PlayerKid"), std::string::npos) << window;
  EXPECT_EQ(window, run);
}

// Bad screenshot requests fail at once with one message, before any window opens.
TEST(Screenshot, bad_requests_fail_with_one_message) {
  struct Case {
    std::string args;
    int code;
    std::string message;
  } cases[] = {
      {"--screenshot /nonexistent/dir/shot.png --frames 5", 1,
       "cannot write the screenshot /nonexistent/dir/shot.png"},
      {"--screenshot " + ::testing::TempDir() + "/never.png --frames 0", 2, "at least one frame"},
      {"--screenshot", 2, "--screenshot needs a value"},
  };
  for (const Case& c : cases) {
    RunOutput r =
        Shell("env -u DISPLAY SDL_VIDEODRIVER=offscreen " + Quote(FUSEBOX_BIN) + " " + c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << c.args << "\n" << r.out;
  }
}

// A played game on SDL's offscreen driver would run where nobody sees it: it must say so and
// stop, while a screenshot run may use it.
TEST(Window, refuses_to_play_where_nobody_can_see_it) {
  const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen ";
  RunOutput r =
      Shell(env + Quote(FUSEBOX_BIN) + " --frames 1 --log-file /dev/null --analytics /dev/null");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("no display"), std::string::npos) << r.out;
}

}  // namespace

// The settings box, a first-match hint and the light shafts as a player sees them, through
// `fusebox --screenshot` under Xvfb: each is in the picture when it should be and absent when
// it should not.
#include <gtest/gtest.h>

#include <stb_image.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/Shell.h"

namespace {

using fbtest::HaveXvfbRun;
using fbtest::OnVirtualDisplay;
using fbtest::Quote;
using fbtest::Shell;
using fbtest::TakeFile;

std::string Tail(const std::string& s) { return s.size() > 2000 ? s.substr(s.size() - 2000) : s; }

struct Shot {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;  // top row first
  const unsigned char* at(int x, int y) const {
    return &rgb[(static_cast<size_t>(y) * width + x) * 3];
  }
};

// A rectangle of the 1280 x 720 picture, top left origin.
struct Box {
  int x0, y0, x1, y1;
};

template <class Pred>
int Count(const Shot& s, Box b, Pred pred) {
  int n = 0;
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x) n += pred(s.at(x, y)) ? 1 : 0;
  return n;
}

double Brightness(const Shot& s, Box b) {
  double sum = 0;
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x) sum += s.at(x, y)[0] + s.at(x, y)[1] + s.at(x, y)[2];
  return sum / (3.0 * (b.x1 - b.x0) * (b.y1 - b.y0));
}

// Takes a screenshot with the settings in `settingsJson` (written to a file of its own).
::testing::AssertionResult Capture(const std::string& settingsJson, const std::string& args,
                                   Shot& out) {
  const std::string base = ::testing::TempDir() + "/fusebox_polish_" + std::to_string(getpid()) +
                           "_" + std::to_string(rand());
  std::ofstream(base + ".json") << settingsJson;
  std::string cmd = Quote(FUSEBOX_BIN) + " --screenshot " + Quote(base + ".png") + " --settings " +
                    Quote(base + ".json") + " " + args;
  if (HaveXvfbRun()) cmd = OnVirtualDisplay(cmd, 200);
  auto r = Shell(cmd);
  const std::string after = TakeFile(base + ".json");
  if (r.code != 0)
    return ::testing::AssertionFailure() << "exit " << r.code << ":\n" << Tail(r.out);
  if (after != settingsJson)
    return ::testing::AssertionFailure() << "a screenshot run wrote the settings file:\n" << after;
  int w = 0, h = 0, n = 0;
  unsigned char* data = stbi_load((base + ".png").c_str(), &w, &h, &n, 3);
  std::remove((base + ".png").c_str());
  if (!data) return ::testing::AssertionFailure() << "no picture\n" << Tail(r.out);
  out.width = w;
  out.height = h;
  out.rgb.assign(data, data + static_cast<size_t>(w) * h * 3);
  stbi_image_free(data);
  if (w != 1280 || h != 720) return ::testing::AssertionFailure() << "picture of " << w << "x" << h;
  return ::testing::AssertionSuccess();
}

bool Near(const unsigned char* p, int r, int g, int b, int tol) {
  return std::abs(p[0] - r) <= tol && std::abs(p[1] - g) <= tol && std::abs(p[2] - b) <= tol;
}

}  // namespace

TEST(ScreenshotSettings, the_settings_box_opens_over_the_menu_and_is_gone_without_it) {
  Shot open, closed;
  ASSERT_TRUE(Capture("{}", "--frames 10 --open-settings", open));
  ASSERT_TRUE(Capture("{}", "--frames 10", closed));
  // The box's gold title and its dark panel of buttons in the middle of the screen.
  const Box title{470, 160, 810, 215}, body{300, 220, 980, 550};
  auto titleGold = [](const unsigned char* p) { return Near(p, 255, 217, 77, 40); };
  auto darkBox = [](const unsigned char* p) {
    return Near(p, 16, 18, 26, 8) || Near(p, 41, 46, 61, 8) || Near(p, 41, 107, 199, 8);
  };
  EXPECT_GT(Count(open, title, titleGold), 300) << "no settings title";
  EXPECT_GT(Count(open, body, darkBox), 100000) << "no settings box";
  EXPECT_LT(Count(closed, title, titleGold), 50);
  // The menu's own buttons are of the same dark, but far fewer pixels.
  EXPECT_GT(Count(open, body, darkBox), 3 * Count(closed, body, darkBox));
  // The menu's own "Settings" button shows in the top right corner when the box is closed.
  const Box corner{1060, 0, 1280, 90};
  auto button = [](const unsigned char* p) { return Near(p, 41, 46, 61, 14); };
  EXPECT_GT(Count(closed, corner, button), 2000) << "no Settings button on the menu";
  EXPECT_LT(Count(open, corner, button), 200) << "the menu's button stays while the box is open";
}

TEST(ScreenshotSettings, a_first_match_shows_its_hint_and_a_seen_hint_stays_away) {
  Shot first, seen;
  ASSERT_TRUE(Capture("{\"lightShafts\": false}", "--frames 90 --start kid", first));
  ASSERT_TRUE(Capture("{\"lightShafts\": false, \"hintsSeen\": [\"kid.run\", \"generator\"]}",
                      "--frames 90 --start kid", seen));
  // "Drag anywhere to run": pale yellow letters on a dark band a third of the way down.
  const Box banner{420, 180, 860, 255};
  auto letters = [](const unsigned char* p) { return Near(p, 255, 240, 200, 25); };
  EXPECT_GT(Count(first, banner, letters), 400) << "no hint";
  EXPECT_LT(Count(seen, banner, letters), 40) << "a seen hint came back";
}

TEST(ScreenshotSettings, light_shafts_brighten_the_sunny_corner_only_when_on) {
  Shot on, off;
  const std::string seen = "\"hintsSeen\": [\"kid.run\", \"generator\"]";
  ASSERT_TRUE(Capture("{" + seen + "}", "--frames 60 --start kid", on));
  ASSERT_TRUE(Capture("{\"lightShafts\": false, " + seen + "}", "--frames 60 --start kid", off));
  const Box sunny{960, 150, 1280, 420}, shade{0, 560, 300, 720};
  const double gain = Brightness(on, sunny) - Brightness(off, sunny);
  EXPECT_GT(gain, 12.0) << "the shafts add too little light where the sun is";
  EXPECT_LT(std::abs(Brightness(on, shade) - Brightness(off, shade)), 3.0)
      << "the shafts reach the far corner";
}

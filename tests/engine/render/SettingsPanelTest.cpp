// The settings box in a headless ImGui context: every control reaches its own setting, values
// stay within their limits, "Show hints again" forgets the hints and Close closes.
#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <map>
#include <string>

#include "engine/render/SettingsPanel.h"
#include "tests/support/HeadlessImGui.h"

namespace {

using fb::Settings;
using fb::render::DrawSettingsButton;
using fb::render::DrawSettingsPanel;
using fb::render::SettingsPanelResult;

// Drives the settings box and its menu button with a synthetic mouse in an ImGui context that has
// no window. Frame feeds one mouse state and draws the box once, and ClickAt strings three such
// frames into a click and merges what they report. Two tests sweep clicks over a grid of screen
// points, with fresh Settings at each, so they need not know where a control sits. The last test
// draws the button on its own. The ImGui context lives for one test, so widget state carries over
// from click to click within it.
class SettingsPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    _imgui = fbtest::CreateHeadlessImGui();
    fbtest::BuildFonts();
  }
  void TearDown() override { ImGui::DestroyContext(_imgui); }

  SettingsPanelResult Frame(Settings& s, ImVec2 mouse, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    // The mouse state has to be set before NewFrame, which compares it with the previous frame to
    // find presses and releases.
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    SettingsPanelResult r = DrawSettingsPanel(s);
    ImGui::Render();
    return r;
  }
  // Rest, press, release at `p`; the results of the three frames merged.
  SettingsPanelResult ClickAt(Settings& s, ImVec2 p) {
    SettingsPanelResult out;
    // Up, down, up: the first frame lets the hover settle on the new point, and the last gives the
    // release on which ordinary buttons fire. It also leaves the mouse up for the next click.
    for (bool down : {false, true, false}) {
      SettingsPanelResult r = Frame(s, p, down);
      // Merged with OR because controls answer in different frames: a slider moves on the press, a
      // button on the release.
      out.changed |= r.changed;
      out.clicked |= r.clicked;
      out.closed |= r.closed;
    }
    return out;
  }
  ImGuiContext* _imgui = nullptr;
};

Settings Seen() {
  Settings s;
  // One seen hint gives the hints button something to forget; otherwise the sweep could not count
  // it in hintsSeen.
  s.MarkHintSeen("run");
  return s;
}

}  // namespace

TEST_F(SettingsPanel, every_control_reaches_its_own_setting) {
  // Which settings a click changed, by name.
  const std::map<std::string, std::function<bool(const Settings&, const Settings&)>> fields = {
      {"masterVolume", [](auto& a, auto& b) { return a.masterVolume != b.masterVolume; }},
      {"effectsVolume", [](auto& a, auto& b) { return a.effectsVolume != b.effectsVolume; }},
      {"muted", [](auto& a, auto& b) { return a.muted != b.muted; }},
      {"uiScale", [](auto& a, auto& b) { return a.uiScale != b.uiScale; }},
      {"colourBlindPalette",
       [](auto& a, auto& b) { return a.colourBlindPalette != b.colourBlindPalette; }},
      {"antiAliasing", [](auto& a, auto& b) { return a.antiAliasing != b.antiAliasing; }},
      {"lightShafts", [](auto& a, auto& b) { return a.lightShafts != b.lightShafts; }},
      {"showFrameTime", [](auto& a, auto& b) { return a.showFrameTime != b.showFrameTime; }},
      {"renderScale", [](auto& a, auto& b) { return a.renderScale != b.renderScale; }},
      {"vibration", [](auto& a, auto& b) { return a.vibration != b.vibration; }},
      {"language", [](auto& a, auto& b) { return a.language != b.language; }},
      {"hintsSeen", [](auto& a, auto& b) { return a.hintsSeen != b.hintsSeen; }},
  };
  std::map<std::string, int> hits;
  int closes = 0, unreported = 0;
  Settings warm = Seen();
  Frame(warm, {0, 0}, false);  // lay the box out once
  // 67 rows by 51 columns, 3417 clicks in all. A control smaller than the 6 by 12 step could fall
  // between the points.
  for (float y = 160; y <= 560; y += 6)
    for (float x = 340; x <= 940; x += 12) {
      // Fresh values for each point, so that a difference comes from this click alone.
      const Settings before = Seen();
      Settings s = before;
      SettingsPanelResult r = ClickAt(s, {x, y});
      int changedFields = 0;
      for (auto& [name, differs] : fields)
        if (differs(before, s)) {
          ++hits[name];
          ++changedFields;
        }
      // Zero is fine, since many points hit no control. Two would mean that one control writes to
      // more than its own setting.
      EXPECT_LE(changedFields, 1) << "one click at (" << x << ", " << y
                                  << ") changed several settings";
      // Counted here and checked after the sweep, so a fault gives one message, not one per point.
      if (changedFields > 0 && !r.changed) ++unreported;
      if (r.closed) ++closes;
      EXPECT_GE(s.masterVolume, 0.0f);
      EXPECT_LE(s.masterVolume, 1.0f);
      EXPECT_GE(s.uiScale, Settings::kMinUiScale);
      EXPECT_LE(s.uiScale, Settings::kMaxUiScale);
    }
  // Indexing hits with a name that was never counted inserts 0, so an unreachable setting fails
  // here.
  for (auto& [name, differs] : fields) EXPECT_GT(hits[name], 0) << "no click changes " << name;
  EXPECT_EQ(unreported, 0)
      << "a changed setting was not reported as changed (it would not be saved)";
  EXPECT_GT(closes, 0) << "no spot closes the box";
}

TEST_F(SettingsPanel, show_hints_again_does_nothing_when_no_hint_was_seen) {
  Frame(*std::make_unique<Settings>(), {0, 0}, false);
  int hintsClicks = 0;
  for (float y = 160; y <= 560; y += 6)
    for (float x = 340; x <= 940; x += 12) {
      Settings s;  // nothing seen: the button is disabled
      SettingsPanelResult r = ClickAt(s, {x, y});
      // A control that really altered a setting makes s differ from the defaults and is not
      // counted.
      if (r.changed && s == Settings{}) ++hintsClicks;  // a change reported that changed nothing
    }
  EXPECT_EQ(hintsClicks, 0);
}

TEST_F(SettingsPanel, the_menu_button_answers_only_in_its_corner) {
  auto clickAt = [&](ImVec2 p) {
    bool clicked = false;
    for (bool down : {false, true, false}) {
      ImGuiIO& io = ImGui::GetIO();
      io.MousePos = p;
      io.MouseDown[0] = down;
      ImGui::NewFrame();
      clicked |= DrawSettingsButton();
      ImGui::Render();
    }
    return clicked;
  };
  int corner = 0;
  // 20 rows by 23 columns; each click that the button answers adds 1.
  for (float y = 4; y <= 80; y += 4)
    for (float x = 1100; x <= 1276; x += 8) corner += clickAt({x, y});
  EXPECT_GT(corner, 0) << "the button is not in the top right corner";
  EXPECT_FALSE(clickAt({640, 360}));
  EXPECT_FALSE(clickAt({40, 680}));
}

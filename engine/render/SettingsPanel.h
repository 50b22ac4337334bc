#pragma once
// SettingsPanel: the settings box (sound, picture, hints), opened from the start menu's
// "Settings" button and from the pause box. Must run inside an ImGui frame.
#include "engine/settings/Settings.h"

namespace fb::render {

struct SettingsPanelResult {
  bool changed = false;  // a value in `settings` changed this frame (save it)
  bool clicked = false;  // a button or box was pressed (a click sound)
  bool closed = false;   // the player closed the box
};

// Draws the box centred on the screen and edits `settings` in place; every value stays within
// its limits (typed values too).
SettingsPanelResult DrawSettingsPanel(Settings& settings);

// The "Settings" button in the top right corner of the start menu; true when clicked.
bool DrawSettingsButton();

// The last frame's time and rate in the bottom left corner (nothing for a time <= 0).
void DrawFrameTime(float frameSeconds);
// Size of the text in every box and panel (not the match display) [Limit: Settings' UI scale].
void SetPanelScale(float scale);

}  // namespace fb::render

#pragma once
// SettingsPanel: the settings box (sound, picture, hints), opened from the start menu's
// "Settings" button and from the pause box. Must run inside an ImGui frame.
#include <glm/glm.hpp>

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

// The "Settings" button in the top right corner of the start menu's safe area; true when clicked.
bool DrawSettingsButton();
// Where that button was drawn in the last ImGui frame, in the drawing buffer's pixels (origin
// bottom left): min x, min y, max x, max y; all 0 when it was not drawn then.
glm::vec4 SettingsButtonRect();

// The last frame's time and rate in the bottom left corner (nothing for a time <= 0).
void DrawFrameTime(float frameSeconds);
// Size of the text in every box and panel (not the match display) [Limit: Settings' UI scale].
void SetPanelScale(float scale);

}  // namespace fb::render

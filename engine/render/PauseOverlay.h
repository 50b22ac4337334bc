#pragma once
// PauseOverlay: the screen shown over a paused match: the frozen picture dimmed, and a box to
// continue, open the settings, go back to the start menu or quit. Must run inside an ImGui frame.

namespace fb::render {

enum class PauseChoice { None, Continue, Settings, Menu, Quit };

// Draws the overlay; returns what the player clicked this frame.
PauseChoice DrawPauseOverlay();

}  // namespace fb::render

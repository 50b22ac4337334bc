#pragma once
// PauseOverlay: the screen shown over a paused match: the frozen picture dimmed, and a small
// box to continue or to quit. Must run inside an ImGui frame.

namespace fb::render {

enum class PauseChoice { None, Continue, Settings, Quit };

// Draws the overlay; returns what the player clicked this frame.
PauseChoice DrawPauseOverlay();

}  // namespace fb::render

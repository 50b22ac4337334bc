#pragma once
// PauseOverlay: the screen shown over a paused match: the frozen picture dimmed, and a box to
// continue, open the settings, go back to the start menu or quit. Must run inside an ImGui frame.
#include <glm/glm.hpp>

namespace fb::render {

enum class PauseChoice { None, Continue, Settings, Menu, Quit };

// Draws the overlay; returns what the player clicked this frame.
PauseChoice DrawPauseOverlay();

// The pause button of a touch screen, which has no Escape key: two bars on a square a thumb's
// size (kTargetHeight at the UI scale, window units) in the bottom left corner of the safe area,
// clear of the match display along the top and of the page's fullscreen button on the right.
// True when tapped.
bool DrawPauseButton();
// Its rectangle in drawable pixels, origin bottom left (x0, y0, x1, y1), while it is drawn (last
// frame or this one); zero otherwise.
glm::vec4 PauseButtonRect();

}  // namespace fb::render

#pragma once
// Palette: the colour-blind palette, applied when colours are drawn (the scene keeps its own).
//
// Saturated, bright colours are moved by hue onto a set that stays apart under protanopia,
// deuteranopia and tritanopia (after Okabe and Ito): red to vermillion, orange to yellow, green
// to sky blue, violet to reddish purple; blue keeps its hue. Dull colours (ground, walls, trees)
// and greys are left alone, so the map still reads the same. Alpha is kept.
#include <glm/glm.hpp>

namespace fb::render {

// The colour-blind form of `c` (RGBA, 0..1).
glm::vec4 ColourBlindSafe(glm::vec4 c);

// Whether drawing uses the colour-blind palette (off until set).
void SetColourBlindPalette(bool on);
bool ColourBlindPalette();
// `c` as drawn: ColourBlindSafe(c) while the palette is on, else `c`.
glm::vec4 DrawnColour(glm::vec4 c);

}  // namespace fb::render

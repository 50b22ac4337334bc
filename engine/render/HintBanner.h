#pragma once
// HintBanner: a short line of advice over the top third of the screen, on a dark rounded band;
// on a narrow (portrait) screen it wraps between words and stays within the width.
// It takes no input: presses go through it to the game. Must run inside an ImGui frame.
#include <string>

namespace fb::render {

// Draws `text` at `opacity` (0..1; nothing at 0 or for an empty text), scaled with the panels.
void DrawHintBanner(const std::string& text, float opacity);

}  // namespace fb::render

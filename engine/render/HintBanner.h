#pragma once
// HintBanner: a short line of advice on a dark rounded band, its top edge where the caller's
// column of messages has come to (by default over the top third of the screen);
// on a narrow (portrait) screen it wraps between words and stays within the width.
// It takes no input: presses go through it to the game. Must run inside an ImGui frame.
#include <string>

namespace fb::render {

// Draws `text` at `opacity` (0..1; nothing at 0 or for an empty text), scaled with the panels,
// with its band's top at `top` (ImGui units; negative: centred a third down the screen).
// Returns the band's bottom edge: where the next message may begin (`top` when nothing shows).
float DrawHintBanner(const std::string& text, float opacity, float top = -1.0f);

}  // namespace fb::render

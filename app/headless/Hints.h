#pragma once
// Hints: the short lines a new player sees in a first match on each side, each once, at the
// moment it matters, one at a time, never in the way of play. Which were seen lives in the
// settings, so "Show hints again" brings them back.
#include <string>
#include <vector>

#include "app/headless/MatchWatch.h"
#include "engine/settings/Settings.h"

namespace fb::app {

class Hints {
 public:
  static constexpr float kShowSeconds = 4.0f;  // how long one hint stays
  static constexpr float kFadeSeconds = 0.5f;  // its fade in and out at either end

  // Once a frame after the game ran. Returns true when a hint was marked seen in `settings`
  // this frame (save them).
  bool Update(const MatchView& view, Settings& settings, float dt);
  // The hint on screen ("" for none) and its opacity (0..1, fading at either end).
  const std::string& text() const { return _text; }
  // Every hint's text, in order of importance (for checks that each reads in every language).
  static std::vector<std::string> Texts();
  float opacity() const;

 private:
  std::string _text;
  float _shown = 0;  // seconds the current hint has been up
};

}  // namespace fb::app

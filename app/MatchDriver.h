#pragma once
// MatchDriver: what the runner, the batch simulator and the window's screenshot mode do to a
// match from outside the game: press a side button with real pointer clicks, replay scripted
// input, put the player's character on autopilot, and read the result panel at the end.
#include <string>

#include "app/Options.h"
#include "engine/input/Input.h"

namespace fb {
class Button;
}

namespace fb::app {

struct MatchResult {
  bool over = false;
  std::string outcome;  // the panel's outcome word
  std::string maniacScore, kidsScore, reward;
  float matchTime = 0;  // the match clock at the end
};

class MatchDriver {
 public:
  explicit MatchDriver(const Options& options) : _o(options) {}

  // Loads the input script and opens the analytics file; false with a message on a fault.
  bool Prepare(std::string& error);
  // Called before every frame, in place of (and ahead of) Input::BeginFrame.
  void BeforeFrame(long long frame);
  // True once the result panel has been shown.
  bool MatchOver();
  MatchResult Result();

 private:
  void DriveMenu(long long frame);
  void AttachAutopilot();
  bool ClickButtonAt(const std::string& what, Button* b, long long frame);

  const Options& _o;
  ScriptedInput _script;
  bool _hasScript = false;
  int _menuStep = 0;
  long long _releaseFrame = -1;
  glm::vec2 _clickPos{0.0f};
  bool _autopilotDone = false;
  bool _layoutLogged = false;
};

}  // namespace fb::app

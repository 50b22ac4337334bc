#pragma once
// MatchDriver: what the runner, the batch simulator and the window's screenshot mode do to a
// match from outside the game: press a side button with real pointer clicks, replay scripted
// input, put the player's character on autopilot, step frames, and report how the match ended.
// The runner, the simulator and the window all play a match through Step.
#include <functional>
#include <memory>
#include <string>

#include "app/headless/MatchRecord.h"
#include "app/headless/Options.h"
#include "app/headless/StateHash.h"
#include "engine/input/Input.h"

namespace fb {
class Button;
}

namespace fb::app {

// Frames a headless match may last: --frames, or else an hour of game time.
long long HeadlessFrameLimit(const Options& o);

enum class Outcome { Unfinished, PlayerWon, PlayerLost };

// How a match stands, from the game's own state: the scores are those the result panel shows.
struct MatchResult {
  Outcome outcome = Outcome::Unfinished;
  int maniacScore = 0, kidsScore = 0, reward = 0;
  float matchTime = 0;  // the match clock, seconds
  bool over() const { return outcome != Outcome::Unfinished; }
};

// The result panel's word for a finished match; "" while unfinished.
const char* OutcomeWord(Outcome o);

class MatchDriver {
 public:
  explicit MatchDriver(const Options& options);
  ~MatchDriver();
  MatchDriver(const MatchDriver&) = delete;
  MatchDriver& operator=(const MatchDriver&) = delete;

  // Loads the input script and opens the analytics file; false with a message on a fault.
  bool Prepare(std::string& error);
  // One frame of the match at frame time `dt` (seconds): the driver's input, then the engine's
  // frame, drawing with `draw` when it is set. Returns true once the match is over.
  bool Step(float dt, const std::function<void()>& draw = {});
  // Steps frames until the match is over or `frameLimit` frames have been stepped in all.
  MatchResult Play(float dt, long long frameLimit);
  // Frames stepped so far.
  long long frames() const { return _frame; }
  // True once the match has ended (the first of the controller's two ends has run).
  bool MatchOver() const;
  MatchResult Result() const;
  // Repairs, catches and escapes seen so far.
  const MatchRecord& record() const { return _record; }
  // The state hashes taken every 10 s of match time (each also logged).
  const StateHasher& hasher() const { return _hasher; }

 private:
  void BeforeFrame(long long frame);
  void DriveMenu(long long frame);
  void AttachAutopilot();
  bool ClickButtonAt(const std::string& what, Button* b, long long frame);

  const Options& _o;
  long long _frame = 0;
  MatchRecord _record;
  StateHasher _hasher;
  ScriptedInput _script;
  bool _hasScript = false;
  int _menuStep = 0;
  long long _releaseFrame = -1;
  glm::vec2 _clickPos{0.0f};
  bool _autopilotDone = false;
  bool _layoutLogged = false;
};

}  // namespace fb::app

/*
 * Plays a match from the menu to its result, one frame per Step. Before the engine's frame it
 * feeds scripted input, works the menu and, once the match has started, logs the layout and
 * attaches the autopilot; after the frame it updates the record and the hash. Prepare must succeed
 * before the first Step, since it loads the script and sets the analytics file.
 */
#include "app/headless/MatchDriver.h"

#include "engine/analytics/Analytics.h"
#include "engine/log/Log.h"
#include "engine/nav/NavAgent.h"
#include "engine/runtime/SceneManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "game/ai/AIKid.h"
#include "game/ai/AIManiac.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "game/core/GeneratorController.h"
#include "game/objectives/Generator.h"
#include "game/ui/CharacterSelector.h"
#include "game/ui/GameOverMenu.h"
#include "game/ui/UIManager.h"

namespace fb::app {

MatchDriver::MatchDriver(const Options& options) : _o(options) {}

MatchDriver::~MatchDriver() = default;

bool MatchDriver::Prepare(std::string& error) {
  if (!_o.inputFile.empty()) {
    if (!_script.LoadFile(_o.inputFile, error)) return false;
    _hasScript = true;
  }
  if (!_o.analyticsFile.empty() && !Analytics::SetFile(_o.analyticsFile, error)) return false;
  return true;
}

// Sends only the press; DriveMenu sends the release in the next frame, through _releaseFrame.
// False means nothing was pushed, so the caller can try again in a later frame.
bool MatchDriver::ClickButtonAt(const std::string& what, Button* b, long long frame) {
  if (!b || !b->isActiveAndEnabled()) return false;
  auto* rt = b->GetComponent<RectTransform>();
  if (!rt) return false;
  // Kept for the release, which must land on the same point even if the button has moved by then.
  _clickPos = rt->ScreenRect().center();
  Input::Push({PointerEvent::Down, _clickPos});
  _releaseFrame = frame + 1;
  Log::Info("Runner: click " + what + " at " + ToText(glm::vec3(_clickPos, 0.0f)));
  return true;
}

// A button whose wired click calls `method` on the turntable selector: the player's way of
// turning it.
static Button* FindTurnButton(const std::string& method) {
  Button* found = nullptr;
  SceneManager::active()->ForEachObject([&](GameObject& go) {
    // The walk visits the remaining objects regardless, so this test makes the first match in
    // scene order win. The cast below rules out buttons that call a method of the same name on
    // something other than the selector.
    if (found || !go.activeInHierarchy()) return;
    if (auto* b = go.GetComponent<Button>())
      for (const PersistentCall& c : b->onClick.persistent)
        if (c.method && c.method->name == method &&
            dynamic_cast<CharacterSelector*>(c.target.object()))
          found = b;
  });
  return found;
}

// _menuStep is 0 while a turn may still be clicked, 1 once it has been, and -1 when the menu needs
// no more clicks. In step 1 the wanted side is simply looked for each frame until its button is
// active.
void MatchDriver::DriveMenu(long long frame) {
  // A press is released in the next frame, even the one that finished the menu.
  if (_releaseFrame >= 0) {
    if (frame < _releaseFrame) return;
    Input::Push({PointerEvent::Up, _clickPos});
    _releaseFrame = -1;
    // Leaves the next click to a later frame, so a release and a new press never fall in one
    // frame.
    return;
  }
  if (_o.start.empty() || _menuStep < 0) return;
  if (frame < 3) return;  // let the menu start and lay itself out
  UIManager* ui = UIManager::instance.get();
  // A match that has started by other means, such as the input script, ends the menu work as well.
  if (!UIManager::instance || (GameController::instance && GameController::instance->gameStarted)) {
    _menuStep = -1;
    return;
  }
  bool wantManiac = _o.start == "maniac";
  Button* side = wantManiac ? ui->buttManiac.get() : ui->buttChild.get();
  if (side && side->isActiveAndEnabled()) {
    if (ClickButtonAt(wantManiac ? "the maniac side" : "the kid side", side, frame)) _menuStep = -1;
    return;
  }
  // The wanted side is not facing the viewer: turn the turntable like a player would.
  if (_menuStep == 0) {
    if (ClickButtonAt("turn left", FindTurnButton("Left"), frame)) _menuStep = 1;
  }
}

void MatchDriver::AttachAutopilot() {
  GameController* gc = GameController::instance.get();
  if (!gc || !gc->player) return;
  GameObject* go = gc->player->gameObject();
  if (gc->player == gc->maniac) {
    // The controller removed the maniac's own AI (deferred to the end of the frame it ran in).
    auto* ai = go->AddComponent<AIManiac>();
    ai->character = gc->player;
    ai->agent = go->GetComponent<NavAgent>();
    // The component is added when the match is already running, so it is started by hand, after
    // its character and agent are set.
    ai->StartGame();
  } else {
    auto* ai = go->AddComponent<AIKid>();
    ai->character = gc->player;
    ai->agent = go->GetComponent<NavAgent>();
    ai->StartGame();
  }
  Log::Info("Runner: autopilot on " + ToText(static_cast<const Object*>(go)));
}

// The map as this seed laid it out, for whoever writes an input script for it.
static void LogLayout() {
  if (!GeneratorController::instance) return;
  for (const Ref<Generator>& g : GeneratorController::instance->generatorsList)
    if (g)
      Log::Info("Runner: " + ToText(static_cast<const Object*>(g->gameObject())) + " at " +
                ToText(g->transform().position()));
}

// Scripted events go in ahead of the menu's, and both ahead of Input::BeginFrame and the engine's
// frame.
void MatchDriver::BeforeFrame(long long frame) {
  if (_hasScript) _script.Feed(frame);
  DriveMenu(frame);
  if (!_layoutLogged && GameController::instance && GameController::instance->gameStarted) {
    // Set before the work, so the layout is logged once, in the first frame that begins with the
    // match started.
    _layoutLogged = true;
    LogLayout();
  }
  if (_o.autopilot && !_autopilotDone && GameController::instance &&
      GameController::instance->gameStarted) {
    _autopilotDone = true;
    AttachAutopilot();
  }
  Input::BeginFrame();
}

bool MatchDriver::Step(float dt, const std::function<void()>& draw) {
  BeforeFrame(_frame);
  SceneManager::Frame(dt, draw);
  ++_frame;
  // The record and the hash are taken after the engine's frame, so they see the state it left.
  _record.Observe();
  _hasher.Update();
  return MatchOver();
}

MatchResult MatchDriver::Play(float dt, long long frameLimit) {
  // The limit counts frames since the driver began, not since this call: with 100 frames stepped
  // and a limit of 150, at most 50 more run.
  while (_frame < frameLimit && !Step(dt)) {
  }
  return Result();
}

long long HeadlessFrameLimit(const Options& o) {
  // Zero is a real limit, with which Play steps no frame; only a negative value selects the
  // fallback.
  return o.frames >= 0 ? o.frames : FramesFor(3600.0, o);
}

const char* OutcomeWord(Outcome o) {
  switch (o) {
    case Outcome::PlayerWon: return GameOverMenu::kWinText;
    case Outcome::PlayerLost: return GameOverMenu::kLossText;
    case Outcome::Unfinished: break;
  }
  return "";
}

bool MatchDriver::MatchOver() const {
  return GameController::instance && GameController::instance->gameOver;
}

// Can be called at any time: without a controller the result keeps its defaults, during a match
// only the time is filled in, and the outcome, scores and reward follow once the game is over.
MatchResult MatchDriver::Result() const {
  MatchResult r;
  const GameController* gc = GameController::instance.get();
  if (!gc) return r;
  r.matchTime = gc->timer();
  if (!gc->gameOver) return r;
  r.outcome = gc->end.playerWon ? Outcome::PlayerWon : Outcome::PlayerLost;
  r.maniacScore = gc->end.maniacScore;
  r.kidsScore = gc->end.playerScore;
  r.reward = gc->end.playerWon ? UIManager::kWinReward : UIManager::kLossReward;
  return r;
}

}  // namespace fb::app

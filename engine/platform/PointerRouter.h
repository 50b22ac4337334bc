#pragma once
// PointerRouter: the window's mouse and touch events as the one primary pointer of fb::Input.
//
// The left mouse button, or the first finger down, is the primary pointer; while one of them is
// held the other is ignored, and so are later fingers until the first lifts. Mouse events that
// the platform made up from a touch (`fromTouch`) are dropped, so a tap is not counted twice.
// Positions arrive in window units (top left origin) or, for fingers, as fractions of the window;
// they leave in pixels of the drawable with the origin bottom left, as fb::Input expects. On a
// high-density screen the drawable has more pixels than the window has units.
// No SDL here: the window translates its events into these calls.
#include <functional>

#include <glm/glm.hpp>

#include "engine/input/Input.h"

namespace fb::platform {

class PointerRouter {
 public:
  using Sink = std::function<void(const PointerEvent&)>;
  // Events go to `sink` (fb::Input::Push when empty).
  explicit PointerRouter(Sink sink = {});

  // Window size in window units and drawable size in pixels; sizes below 1 count as 1.
  void SetSizes(glm::ivec2 window, glm::ivec2 drawable);
  // `button`: 1 left, 2 middle, 3 right (SDL's numbering). `blocked`: a press that must not reach
  // the game (over a debug window, or while paused); it is not held either.
  void MouseDown(int button, glm::vec2 windowUnits, bool fromTouch, bool blocked);
  void MouseUp(int button, glm::vec2 windowUnits, bool fromTouch);
  void MouseMove(glm::vec2 windowUnits, bool fromTouch);
  // `fraction`: (0, 0) top left to (1, 1) bottom right of the window.
  void FingerDown(long long finger, glm::vec2 fraction, bool blocked);
  void FingerMove(long long finger, glm::vec2 fraction);
  void FingerUp(long long finger, glm::vec2 fraction);
  // Lets go of a held pointer at its last position (focus lost, paused); nothing when none is held.
  void Release();

  bool held() const { return _mouseDown || _fingerDown; }
  glm::vec2 FromWindowUnits(glm::vec2 windowUnits) const;
  glm::vec2 FromFraction(glm::vec2 fraction) const;

 private:
  void Emit(PointerEvent::Kind kind, glm::vec2 pixels);

  Sink _sink;
  glm::vec2 _window{1.0f}, _drawable{1.0f};
  glm::vec2 _last{0.0f};
  bool _mouseDown = false;
  bool _fingerDown = false;
  long long _finger = 0;  // the primary finger's id while _fingerDown (any value the platform gives)
};

}  // namespace fb::platform

#pragma once
// PointerRouter: the window's mouse and touch events as the one primary pointer of fb::Input.
//
// The left mouse button, or the first finger down, is the primary pointer; while one of them is
// held the other is ignored, and so are later fingers until the first lifts. Mouse events that
// the platform made up from a touch (`fromTouch`) are dropped, so a tap is not counted twice.
// Positions arrive in window units (top left origin) or, for fingers, as fractions of the window;
// they leave in pixels of the drawable with the origin bottom left, as fb::Input expects. On a
// high-density screen the drawable has more pixels than the window has units.
//
// The first finger also works ImGui's mouse (position and left button, in window units), since
// the platform makes no mouse events from touches: it shows up even when its press is blocked
// for the game, so a tap can press a button in the pause box or the inspector. A mouse that moves
// on its own takes ImGui back.
// No SDL here: the window translates its events into these calls.
#include <functional>

#include <glm/glm.hpp>

#include "engine/input/Input.h"

struct ImGuiIO;

namespace fb::platform {

// True when a press at `windowUnits` (top left origin) lands on something of ImGui's (a window
// shown last frame, or anywhere while a modal popup is open), judged as ImGui judges hovering.
// False without an ImGui context.
bool ImGuiTakesPressAt(glm::vec2 windowUnits);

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
  // ImGui's finger is not let go: a blocked tap still has to finish on the pause box.
  void Release();
  // Lifts ImGui's finger (focus lost: its real lift may never arrive).
  void ReleaseImGui() { _uiFingerDown = false; }

  // Puts the first finger into ImGui's mouse; call once a frame after the platform backend set
  // the mouse and before ImGui::NewFrame. Does nothing until a finger has touched, or after the
  // mouse moved on its own. A press and lift within one frame still counts as one frame held,
  // the lift stays where it was for one more frame (so the button under it clicks), then the
  // position goes away: a lifted finger hovers over nothing.
  void FeedImGui(ImGuiIO& io);
  // A finger worked ImGui last, not the mouse.
  bool touchDrivesImGui() const { return _uiTouch; }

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
  long long _finger =
      0;  // the primary finger's id while _fingerDown (any value the platform gives)
  // ImGui's finger, tracked apart from the game's: a press the game never sees still works ImGui.
  bool _uiTouch = false;
  bool _uiFingerDown = false;
  bool _uiPressed = false;  // went down since the last FeedImGui
  bool _uiFedDown = false;  // the last FeedImGui reported the button held
  long long _uiFinger = 0;
  glm::vec2 _uiAt{0.0f};  // window units
};

}  // namespace fb::platform

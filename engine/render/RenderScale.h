#pragma once
// RenderScale: the fraction of the window's width and height that the 3D scene is drawn at,
// chosen from the measured frame time. The HUD is drawn at the window's full size whatever the
// scale; only the picture under it gets coarser.
//
// The control law, fed one frame time a frame (Update):
// - Frames are judged in windows of kWindowFrames, or fewer (at least kShortWindowFrames) once the
//   window's frames add up to kWindowSeconds: a device that is slow on every frame is judged
//   after 7 of its long frames, not 12. Seven, so that three long frames in a row (a scene
//   loading) are never a window's median.
// - A frame is late when it takes longer than the target x kSlowFactor (on a display locked to its
//   refresh: when it missed a refresh). A late frame longer than kStallSeconds (or four targets, if
//   more) and than kStallFactor x its window's median is a stall, not pixels: loading, a stalled
//   tab, a breakpoint. Stalls are left out of the window's judgement.
// - kLateToDrop or more late frames in a window: the scale drops at once. A frame's cost is mostly
//   pixels, and pixels go with the square of the scale, so a window whose median frame is late
//   drops by the square root of target / median (10 to 50 %); a window with only a few late
//   frames by 8 %. Never below the floor. One late frame alone does not move it, nor do stalls,
//   however many: a window slow on every frame has its median there, so none of them is a stall.
// - No late frame and all but one within target x kCalmFactor, for kCalmWindows windows in a row:
//   one step of kClimbStep up, never above full size. Between the two nothing changes
//   (hysteresis).
// - A step up followed by a drop within kTrialWindows windows was one step too many: the scale
//   goes back to where the step started, and the next step to that height or above waits twice
//   as many windows (up to kMaxCalmWindows); steps below it keep the short wait. A step that
//   reaches it and holds forgets it.
// The frame right after a change is left out (new targets are made in it).
//
// Pin() fixes the scale (a player's setting, a benchmark, a test); Update then changes nothing.
// Pure and deterministic: no clock, no GL; the renderer only reads scale().
#include <array>

namespace fb::render {

class RenderScale {
 public:
  static constexpr int kWindowFrames = 12;
  static constexpr int kShortWindowFrames = 7;
  static constexpr float kWindowSeconds = 0.5f;
  static constexpr float kSlowFactor = 1.15f;
  static constexpr float kCalmFactor = 1.08f;
  static constexpr int kLateToDrop = 2;
  static constexpr float kClimbStep = 0.1f;
  static constexpr int kCalmWindows = 5;
  static constexpr int kMaxCalmWindows = 80;
  static constexpr int kTrialWindows = 10;
  static constexpr float kStallSeconds = 0.25f;
  static constexpr float kStallFactor = 3.0f;
  // The deepest single drop: a quarter of the pixels.
  static constexpr float kDeepestDrop = 0.5f;
  // The floor keeps the scene's shorter side at this many pixels at least (a phone's width in
  // CSS pixels, near one drawn pixel per CSS pixel), and never below kLowestScale.
  static constexpr float kFloorPixels = 360.0f;
  static constexpr float kLowestScale = 0.25f;

  // The lowest scale for a window of width x height pixels: kFloorPixels on its shorter side,
  // within [kLowestScale, 1].
  static float FloorFor(int width, int height);
  // The picture's size in pixels at `scale` for a window of width x height: each side rounded,
  // at least 1.
  static void ScaledSize(int width, int height, float scale, int& outWidth, int& outHeight);

  // The frame time to hold, seconds (a 60 Hz display's refresh unless set).
  float targetSeconds = 1.0f / 60.0f;

  // The floor (clamped to [kLowestScale, 1]); the scale is raised to it if below.
  void SetFloor(float floor);
  float floor() const { return _floor; }
  // A scale in (0, 1] pins it there (limited to [kLowestScale, 1], not to the floor); 0 or less
  // lets the frame time choose again, from where it is.
  void Pin(float scale);
  bool pinned() const { return _pinned; }
  // One frame's measured time in seconds. Returns true when the scale changed.
  bool Update(float frameSeconds);
  float scale() const { return _scale; }
  // Windows within budget needed before a climb to where one failed (doubles at each failure).
  int calmWindows() const { return _calmNeeded; }

 private:
  // The window's frames in increasing order, `count` of them.
  void Decide(const std::array<float, kWindowFrames>& sorted, int count);

  float _scale = 1.0f;
  float _floor = kLowestScale;
  bool _pinned = false;
  std::array<float, kWindowFrames> _frames{};
  int _count = 0;
  float _windowSeconds = 0.0f;
  int _calm = 0;
  int _calmNeeded = kCalmWindows;
  float _beforeClimb = 1.0f;
  float _failedAt = 2.0f;  // the height of the last step up that failed; above 1: none
  int _sinceClimb = -1;    // windows since the last climb still on trial; -1: none on trial
  bool _settle = false;    // the next frame is the one after a change: left out
};

}  // namespace fb::render

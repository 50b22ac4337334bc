#pragma once
// UIFollowTarget: a HUD indicator that points at a place in the world.
//
// Every frame it places itself on the screen-space canvas (anchored position relative to the
// canvas centre, canvas units): over the target's projected point while that lies within half
// the canvas diagonal of the centre, blended toward the point where the flat direction from
// `player` to `target` leaves the screen beyond that, and at that edge point beyond the full
// diagonal; always at least 50 units inside the border, turned or mirrored to face its edge.
// It never hides itself. With `target` or `player` absent it keeps its last placement.
// It places itself only in frames that are drawn (or while `log` asks for its diagnostics):
// a headless match never looks at it, and a drawn frame places it from the frame's own state.
// It keeps clear of the `keepOut` rectangles (the HUD manager hands it the clock, the score and
// the counters): an indicator on the border slides along it to the nearer side of the
// rectangle, one inside moves the shortest way out; either stays within the margin.
// A target straight to the side on screen meets the side border (E = (+-W / 2, 0)) on any
// canvas. A target straight above or below `player` has no flat direction and so no edge point:
// it is still placed over its projected point within half the diagonal, and beyond that the
// indicator keeps its last placement.
#include <vector>

#include <glm/glm.hpp>

#include "engine/camera/Camera.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/ui/RectTransform.h"

namespace fb {

class UIFollowTarget : public Behaviour {
 public:
  static constexpr float kMargin = 50.0f;  // canvas units kept inside the border
  static constexpr float kKeepOutGap =
      8.0f;  // canvas units kept between it and a keep-out rectangle

  Ref<GameObject> player;     // reference point: only its flat direction to the target matters
  Ref<GameObject> target;     // the object pointed at
  Ref<Camera> mainCamera;     // looked up once on wake
  Ref<RectTransform> rt;      // own rectangle, written every frame
  Ref<GameObject> canvas;     // the canvas found on wake
  float screeWidth = 0.0f;    // canvas width W, canvas units, read on wake
  float screenHeight = 0.0f;  // canvas height H, canvas units, read on wake
  bool log = false;           // diagnostic lines
  // Whether waking writes the canvas size line: the HUD manager's indicators do; an indicator
  // the game adds of its own (the kid's guide) keeps the log as it was.
  bool logSize = true;
  glm::vec3 direction{0.0f};                // last flat, normalised direction player -> target
  std::vector<Ref<RectTransform>> keepOut;  // HUD parts it must not cover (while they show)

  void Awake();
  void Update();
  // Reads the size of the nearest canvas on this object or its ancestors and logs "W H".
  void CalculateLimits();

 private:
  // P moved out of every showing keep-out rectangle, within the margin box (+-hx, +-hy).
  glm::vec2 KeepClear(glm::vec2 P, float hx, float hy) const;
};

}  // namespace fb

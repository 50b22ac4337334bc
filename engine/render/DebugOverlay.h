#pragma once
// The debug overlay (F3) of the windowed game, drawn with Dear ImGui: frame time and draw calls
// in a small panel; over the 3D view the navigation mesh (F4, also without the overlay) and, for
// every computer-played character, its current corner (a red sphere of radius 0.2 with a red
// line to it), the rest of its path, its heading (a blue line of length one) and its task and
// diagnostic texts.
//
// DrawOverlay must be called between ImGui::NewFrame and ImGui::Render on the main thread (the
// window loop does so after LateUpdate). The engine knows nothing of the game: the app fills
// each DebugAgentView (engine/visual/DebugAgentView.h, headless) from the game's AI components
// (app/headless/DevToolsBridge.h). The projection helpers need no ImGui context.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/visual/DebugAgentView.h"

namespace fb {

class Camera;

struct OverlayStats {
  float frameSeconds = 0.0f;  // the last frame's duration, seconds
  int drawCalls = 0;          // draw calls of the last frame
};

// The radius of the corner sphere, world units.
inline constexpr float kDebugCornerRadius = 0.2f;

// What the debug keys show, each on its own: F3 the overlay (its panel and every computer
// player's path, heading and label), F4 the navigation mesh, over the match with or without
// the overlay. Both start hidden.
struct DebugViews {
  bool overlay = false;  // F3
  bool navmesh = false;  // F4
  // One frame's key presses; each flips its view.
  void Press(bool f3, bool f4) {
    if (f3) overlay = !overlay;
    if (f4) navmesh = !navmesh;
  }
};

// Draws what `views` shows (nothing when both are hidden); the same contract as DrawOverlay.
void DrawDebugViews(const DebugViews& views, const OverlayStats& stats,
                    const std::vector<DebugAgentView>& agents);

// Draws the overlay panel and, through Camera::main (nothing 3D without one), the navigation
// mesh of the active scene (when `navmesh` is set) and every agent in `agents`.
void DrawOverlay(const OverlayStats& stats, const std::vector<DebugAgentView>& agents,
                 bool navmesh);

// ---- text and layout (no ImGui needed) ----

// A diagnostic line as a person reads it: a number that stands for "none" (the largest float a
// search starts its running best from, either sign) becomes "none", and a fraction is cut to
// two decimals. Words with digits in them ("Kid2") are left alone.
std::string ReadableDiagnostic(const std::string& line);
// The top-left corner that keeps a label of `size` wholly inside `display` (moved the least it
// must); a label larger than the display keeps its top-left corner on it.
glm::vec2 KeepOnScreen(glm::vec2 topLeft, glm::vec2 size, glm::vec2 display);

// ---- projection (no ImGui needed) ----

// Engine screen pixels (origin bottom left, within `screenSize`) to ImGui display coordinates
// (origin top left, within `displaySize`); the two sizes differ on high-density displays.
glm::vec2 ScreenToOverlay(const glm::vec2& screenPoint, const glm::vec2& screenSize,
                          const glm::vec2& displaySize);
// A world point on the overlay through `camera` (screen size from Screen). False, with `out`
// untouched, when the point lies nearer than the camera's near plane or behind it.
bool ProjectToOverlay(const Camera& camera, const glm::vec3& world, const glm::vec2& displaySize,
                      glm::vec2& out);
// The part of the world segment a-b in front of the near plane, on the overlay. False when no
// part of it is in front.
bool ProjectSegment(const Camera& camera, const glm::vec3& a, const glm::vec3& b,
                    const glm::vec2& displaySize, glm::vec2& outA, glm::vec2& outB);

}  // namespace fb

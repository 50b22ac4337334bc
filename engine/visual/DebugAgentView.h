#pragma once
// DebugAgentView: one computer-played character as the debug overlay (F3, engine/render/
// DebugOverlay.h) draws it. Plain data, headless: the app fills it from the game's AI components
// (app/headless/DevToolsBridge.h) without seeing the renderer. Positions are world units.
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace fb {

struct DebugAgentView {
  std::string name;                     // the character's object name
  glm::vec3 position{0.0f};             // the character's position
  bool followingPath = false;           // `corner` and `path` mean something only while set
  glm::vec3 corner{0.0f};               // the corner being steered for
  std::vector<glm::vec3> path;          // the corners still ahead, `corner` first
  glm::vec3 heading{0.0f, 0.0f, 1.0f};  // the smoothed heading; drawn one unit long
  std::string task;                     // the task's name
  std::vector<std::string> info;  // diagnostic texts, in the component's order; empty ones skipped
};

}  // namespace fb

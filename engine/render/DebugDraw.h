#pragma once
// DebugDraw: world-space lines for diagnostics (navigation mesh, AI paths), drawn by the
// renderer over the scene while the debug overlay is on.
//
// Anything above the renderer (the app) adds a hook; each frame with the overlay on, the
// renderer clears the line list, runs every hook in the order added and draws what they queued.
// Hooks cost nothing while the overlay is off.
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace fb::render {

struct DebugLine {
  glm::vec3 a, b;
  glm::vec4 color;
};

class DebugDraw {
 public:
  using Hook = std::function<void(DebugDraw&)>;

  // Registers a hook under a name (shown in the overlay); a second hook of the same name replaces
  // the first.
  static void AddHook(const std::string& name, Hook hook);
  static void RemoveHook(const std::string& name);
  static std::vector<std::string> HookNames();

  void Line(const glm::vec3& a, const glm::vec3& b, const glm::vec4& color);
  // A polyline through `points`, lifted by `lift` on y so it shows over the ground.
  void Path(const std::vector<glm::vec3>& points, const glm::vec4& color, float lift = 0.05f);
  // A circle on the ground plane (y of `centre`) of `radius` world units.
  void Circle(const glm::vec3& centre, float radius, const glm::vec4& color, int segments = 24);

  // Clears the list and runs every hook (called by the renderer).
  void Gather();
  const std::vector<DebugLine>& lines() const { return _lines; }

 private:
  std::vector<DebugLine> _lines;
};

}  // namespace fb::render

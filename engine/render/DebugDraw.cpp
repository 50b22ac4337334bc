#include "engine/render/DebugDraw.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace fb::render {

namespace {
std::vector<std::pair<std::string, DebugDraw::Hook>>& Hooks() {
  static std::vector<std::pair<std::string, DebugDraw::Hook>> hooks;
  return hooks;
}
}  // namespace

void DebugDraw::AddHook(const std::string& name, Hook hook) {
  for (auto& h : Hooks())
    if (h.first == name) {
      h.second = std::move(hook);
      return;
    }
  Hooks().emplace_back(name, std::move(hook));
}

void DebugDraw::RemoveHook(const std::string& name) {
  std::erase_if(Hooks(), [&](const auto& h) { return h.first == name; });
}

std::vector<std::string> DebugDraw::HookNames() {
  std::vector<std::string> names;
  for (auto& h : Hooks()) names.push_back(h.first);
  return names;
}

void DebugDraw::Line(const glm::vec3& a, const glm::vec3& b, const glm::vec4& color) { _lines.push_back({a, b, color}); }

void DebugDraw::Path(const std::vector<glm::vec3>& points, const glm::vec4& color, float lift) {
  glm::vec3 up(0, lift, 0);
  for (size_t i = 1; i < points.size(); ++i) Line(points[i - 1] + up, points[i] + up, color);
}

void DebugDraw::Circle(const glm::vec3& centre, float radius, const glm::vec4& color, int segments) {
  segments = std::max(3, segments);
  auto at = [&](int i) {
    float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(segments);
    return centre + glm::vec3(std::sin(a) * radius, 0, std::cos(a) * radius);
  };
  for (int i = 0; i < segments; ++i) Line(at(i), at(i + 1), color);
}

void DebugDraw::Gather() {
  _lines.clear();
  // A hook may add or remove hooks; walk a copy.
  auto hooks = Hooks();
  for (auto& h : hooks)
    if (h.second) h.second(*this);
}

}  // namespace fb::render

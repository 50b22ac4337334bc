#include "engine/render/DebugOverlay.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <imgui.h>

#include "engine/camera/Camera.h"
#include "engine/core/Scene.h"
#include "engine/math/Math.h"
#include "engine/nav/NavMeshSystem.h"
#include "engine/runtime/SceneManager.h"

namespace fb {

glm::vec2 ScreenToOverlay(const glm::vec2& screenPoint, const glm::vec2& screenSize,
                          const glm::vec2& displaySize) {
  const float sx = screenSize.x > 0.0f ? displaySize.x / screenSize.x : 1.0f;
  const float sy = screenSize.y > 0.0f ? displaySize.y / screenSize.y : 1.0f;
  return {screenPoint.x * sx, displaySize.y - screenPoint.y * sy};
}

namespace {

glm::vec2 ScreenSize() {
  return {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
}

// Distance of a world point in front of the camera (negative behind it).
float Depth(const Camera& camera, const glm::vec3& world) {
  return camera.WorldToViewportPoint(world).z;
}

glm::vec2 Project(const Camera& camera, const glm::vec3& world, const glm::vec2& displaySize) {
  const glm::vec3 s = camera.WorldToScreenPoint(world);
  return ScreenToOverlay({s.x, s.y}, ScreenSize(), displaySize);
}

}  // namespace

bool ProjectToOverlay(const Camera& camera, const glm::vec3& world, const glm::vec2& displaySize,
                      glm::vec2& out) {
  // Behind the near plane the perspective divide mirrors the point through the centre: drawing
  // it there would put lines on the wrong side of the screen.
  const float z = Depth(camera, world);
  if (!(z >= camera.nearClip)) return false;
  out = Project(camera, world, displaySize);
  return true;
}

bool ProjectSegment(const Camera& camera, const glm::vec3& a, const glm::vec3& b,
                    const glm::vec2& displaySize, glm::vec2& outA, glm::vec2& outB) {
  const float near = camera.nearClip;
  const float za = Depth(camera, a);
  const float zb = Depth(camera, b);
  if (!std::isfinite(za) || !std::isfinite(zb)) return false;
  if (za < near && zb < near) return false;
  glm::vec3 pa = a, pb = b;
  // Depth is affine along the segment, so the crossing of the near plane is a plain lerp.
  if (za < near) pa = a + (b - a) * ((near - za) / (zb - za));
  if (zb < near) pb = b + (a - b) * ((near - zb) / (za - zb));
  outA = Project(camera, pa, displaySize);
  outB = Project(camera, pb, displaySize);
  return true;
}

std::string ReadableDiagnostic(const std::string& line) {
  std::string out;
  out.reserve(line.size());
  size_t i = 0;
  auto digit = [&](size_t k) { return k < line.size() && line[k] >= '0' && line[k] <= '9'; };
  while (i < line.size()) {
    const bool wordBefore = i > 0 && (std::isalnum(static_cast<unsigned char>(line[i - 1])) ||
                                      line[i - 1] == '_' || line[i - 1] == '.');
    const size_t signLen = (line[i] == '-' || line[i] == '+') ? 1 : 0;
    if (wordBefore || !digit(i + signLen)) {
      out += line[i++];
      continue;
    }
    // The longest number here: digits, a fraction, an exponent.
    size_t end = i + signLen;
    while (digit(end)) ++end;
    bool fraction = false;
    if (end < line.size() && line[end] == '.' && digit(end + 1)) {
      fraction = true;
      for (++end; digit(end);) ++end;
    }
    bool exponent = false;
    if (end < line.size() && (line[end] == 'e' || line[end] == 'E')) {
      size_t e = end + 1;
      if (e < line.size() && (line[e] == '-' || line[e] == '+')) ++e;
      if (digit(e)) {
        exponent = true;
        for (end = e; digit(end);) ++end;
      }
    }
    const bool wordAfter =
        end < line.size() &&
        (std::isalpha(static_cast<unsigned char>(line[end])) || line[end] == '_');
    const std::string number = line.substr(i, end - i);
    if (wordAfter || (!fraction && !exponent)) {
      out += number;
      i = end;
      continue;
    }
    const double v = std::strtod(number.c_str(), nullptr);
    if (std::fabs(v) >= 1e30) {
      out += "none";
    } else {
      char b[48];
      std::snprintf(b, sizeof b, "%.2f", v);
      out += b;
    }
    i = end;
  }
  return out;
}

glm::vec2 KeepOnScreen(glm::vec2 topLeft, glm::vec2 size, glm::vec2 display) {
  topLeft.x = std::max(0.0f, std::min(topLeft.x, display.x - size.x));
  topLeft.y = std::max(0.0f, std::min(topLeft.y, display.y - size.y));
  return topLeft;
}

namespace {

constexpr ImU32 kRed = IM_COL32(235, 40, 40, 255);
constexpr ImU32 kRedFill = IM_COL32(235, 40, 40, 90);
constexpr ImU32 kBlue = IM_COL32(50, 110, 255, 255);
constexpr ImU32 kPathColor = IM_COL32(255, 200, 60, 170);
constexpr ImU32 kMeshFill = IM_COL32(40, 190, 210, 40);
constexpr ImU32 kMeshEdge = IM_COL32(40, 220, 240, 110);
constexpr ImU32 kLabelBack = IM_COL32(0, 0, 0, 150);
constexpr ImU32 kLabelText = IM_COL32(255, 255, 255, 255);

ImVec2 Im(const glm::vec2& v) { return {v.x, v.y}; }

glm::vec2 DisplaySize() {
  const ImVec2 d = ImGui::GetIO().DisplaySize;
  return {d.x, d.y};
}

void Segment(ImDrawList* dl, const Camera& cam, const glm::vec3& a, const glm::vec3& b, ImU32 col,
             float width) {
  glm::vec2 pa, pb;
  if (ProjectSegment(cam, a, b, DisplaySize(), pa, pb)) dl->AddLine(Im(pa), Im(pb), col, width);
}

void DrawNavMesh(ImDrawList* dl, const Camera& cam, int& triangleCount) {
  triangleCount = 0;
  Scene* scene = SceneManager::active();
  NavMeshSystem* nav = scene ? scene->GetSystem<NavMeshSystem>() : nullptr;
  if (!nav || !nav->hasMesh()) return;
  static std::vector<glm::vec3> tris;
  tris.clear();
  nav->DebugTriangles(tris);
  triangleCount = static_cast<int>(tris.size() / 3);
  const glm::vec2 display = DisplaySize();
  const glm::vec3 lift(0.0f, 0.02f, 0.0f);  // keeps the lines off the ground they lie on
  for (size_t i = 0; i + 2 < tris.size(); i += 3) {
    const glm::vec3 p[3] = {tris[i] + lift, tris[i + 1] + lift, tris[i + 2] + lift};
    glm::vec2 s[3];
    const bool whole = ProjectToOverlay(cam, p[0], display, s[0]) &&
                       ProjectToOverlay(cam, p[1], display, s[1]) &&
                       ProjectToOverlay(cam, p[2], display, s[2]);
    if (whole) {
      dl->AddTriangleFilled(Im(s[0]), Im(s[1]), Im(s[2]), kMeshFill);
      dl->AddTriangle(Im(s[0]), Im(s[1]), Im(s[2]), kMeshEdge);
    } else {
      for (int e = 0; e < 3; ++e) Segment(dl, cam, p[e], p[(e + 1) % 3], kMeshEdge, 1.0f);
    }
  }
}

void DrawAgent(ImDrawList* dl, const Camera& cam, const DebugAgentView& a, bool labels,
               std::vector<ImVec4>& placed) {
  const glm::vec2 display = DisplaySize();
  if (a.followingPath) {
    for (size_t i = 0; i + 1 < a.path.size(); ++i)
      Segment(dl, cam, a.path[i], a.path[i + 1], kPathColor, 1.5f);
    Segment(dl, cam, a.position, a.corner, kRed, 2.0f);
    glm::vec2 c, edge;
    const glm::vec3 side = cam.transform().right() * kDebugCornerRadius;
    if (ProjectToOverlay(cam, a.corner, display, c) &&
        ProjectToOverlay(cam, a.corner + side, display, edge)) {
      const float r = std::max(2.0f, glm::length(edge - c));
      dl->AddCircleFilled(Im(c), r, kRedFill);
      dl->AddCircle(Im(c), r, kRed, 0, 1.5f);
    }
  }
  const float len = glm::length(a.heading);
  if (len > math::kNormalizeEpsilon)
    Segment(dl, cam, a.position, a.position + a.heading / len, kBlue, 2.0f);

  if (!labels) return;
  glm::vec2 at;
  if (!ProjectToOverlay(cam, a.position + glm::vec3(0.0f, 2.0f, 0.0f), display, at)) return;
  // Long diagnostics would cover the map; the inspector shows them whole.
  constexpr size_t kLongestLine = 72;
  std::string text = a.name.empty() ? a.task : a.name + "  " + a.task;
  for (const std::string& raw : a.info) {
    if (raw.empty()) continue;
    const std::string line = ReadableDiagnostic(raw);
    text += "\n";
    text += line.size() > kLongestLine ? line.substr(0, kLongestLine - 3) + "..." : line;
  }
  const ImVec2 size = ImGui::CalcTextSize(text.c_str());
  ImVec2 tl(at.x - size.x * 0.5f, at.y - size.y);
  // Characters close together would stack their labels on top of each other: lift a label
  // above every one it would cover.
  for (bool moved = true; moved;) {
    moved = false;
    for (const ImVec4& r : placed)
      if (tl.x < r.z && tl.x + size.x > r.x && tl.y < r.w && tl.y + size.y > r.y) {
        tl.y = r.y - size.y - 6.0f;
        moved = true;
      }
  }
  // A character near the screen's edge (or one lifted above its neighbours) keeps its label
  // whole on screen; the margin is the label's backing.
  const glm::vec2 kept = KeepOnScreen({tl.x - 3, tl.y - 2}, {size.x + 6, size.y + 4}, display);
  tl = ImVec2(kept.x + 3, kept.y + 2);
  placed.push_back(ImVec4(tl.x - 3, tl.y - 2, tl.x + size.x + 3, tl.y + size.y + 2));
  dl->AddRectFilled(ImVec2(tl.x - 3, tl.y - 2), ImVec2(tl.x + size.x + 3, tl.y + size.y + 2),
                    kLabelBack, 3.0f);
  dl->AddText(tl, kLabelText, text.c_str());
}

}  // namespace

void DrawDebugViews(const DebugViews& views, const OverlayStats& stats,
                    const std::vector<DebugAgentView>& agents) {
  if (views.overlay) {
    DrawOverlay(stats, agents, views.navmesh);
    return;
  }
  if (!views.navmesh) return;
  if (Camera* cam = Camera::main()) {
    int triangles = 0;
    DrawNavMesh(ImGui::GetBackgroundDrawList(), *cam, triangles);
  }
}

void DrawOverlay(const OverlayStats& stats, const std::vector<DebugAgentView>& agents,
                 bool navmesh) {
  static float history[120] = {};
  static int historyAt = 0;
  static bool labels = true;
  history[historyAt] = stats.frameSeconds * 1000.0f;
  historyAt = (historyAt + 1) % 120;

  int triangles = 0;
  Camera* cam = Camera::main();
  if (cam) {
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    if (navmesh) DrawNavMesh(dl, *cam, triangles);
    std::vector<ImVec4> placed;  // label rectangles drawn so far (min x, min y, max x, max y)
    for (const DebugAgentView& a : agents) DrawAgent(dl, *cam, a, labels, placed);
  }

  // Bottom left: the match display keeps its counters at the top.
  ImGui::SetNextWindowPos(ImVec2(10, ImGui::GetIO().DisplaySize.y - 10), ImGuiCond_Always,
                          ImVec2(0, 1));
  ImGui::SetNextWindowBgAlpha(0.6f);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                 ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                                 ImGuiWindowFlags_NoMove;
  if (ImGui::Begin("Debug overlay", nullptr, flags)) {
    const float ms = stats.frameSeconds * 1000.0f;
    const float fps = stats.frameSeconds > 0.0f ? 1.0f / stats.frameSeconds : 0.0f;
    ImGui::Text("Frame %.2f ms (%.0f fps)", static_cast<double>(ms), static_cast<double>(fps));
    ImGui::PlotLines("##frames", history, 120, historyAt, nullptr, 0.0f, 50.0f, ImVec2(220, 40));
    ImGui::Text("Draw calls %d", stats.drawCalls);
    ImGui::Text("AI agents %d", static_cast<int>(agents.size()));
    if (!cam)
      ImGui::TextUnformatted("No main camera");
    else if (navmesh)
      ImGui::Text("Navmesh triangles %d", triangles);
    ImGui::Checkbox("Labels", &labels);
    // Off-screen characters have no label: the list names every one.
    if (!agents.empty() && ImGui::TreeNode("Agents")) {
      for (const DebugAgentView& a : agents)
        ImGui::Text("%s: %s%s", a.name.c_str(), a.task.c_str(),
                    a.followingPath ? "" : " (no path)");
      ImGui::TreePop();
    }
  }
  ImGui::End();
}

}  // namespace fb

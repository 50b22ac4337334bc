/*
 * Projects world geometry onto the ImGui display, edits component fields through their type
 * tables, and draws a debug overlay and an inspector window on top of both. Overlay lines pass
 * through ProjectSegment, which cuts them at the near plane before they reach the background draw
 * list. Field widgets work on a FieldValue copy; EditField or EditListElement then checks that
 * copy, stores it and runs the validation hook. The selection, filter text and reveal request are
 * file-level variables, while the frame history and label switch are function statics, so drawing
 * carries state from frame to frame and must stay on one thread.
 */
#include "engine/render/DevTools.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "engine/camera/Camera.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/event/SceneEvent.h"
#include "engine/math/Math.h"
#include "engine/nav/NavMeshSystem.h"
#include "engine/runtime/SceneManager.h"

namespace fb {

// ======================================================================= projection

glm::vec2 ScreenToOverlay(const glm::vec2& screenPoint, const glm::vec2& screenSize,
                          const glm::vec2& displaySize) {
  // Scales by the ratio of the two sizes, then flips y. With a 1600x1200 screen on an 800x600
  // display, (400, 300) becomes (200, 600 - 150) = (200, 450). A size of zero falls back to a
  // scale of 1 instead of dividing by zero.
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

// Makes no depth test, so callers must first reject or clip points nearer than the near plane.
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
  // Written as a negated >= so that a NaN depth is rejected too; a point exactly on the near plane
  // passes.
  if (!(z >= camera.nearClip)) return false;
  out = Project(camera, world, displaySize);
  return true;
}

bool ProjectSegment(const Camera& camera, const glm::vec3& a, const glm::vec3& b,
                    const glm::vec2& displaySize, glm::vec2& outA, glm::vec2& outB) {
  const float near = camera.nearClip;
  const float za = Depth(camera, a);
  const float zb = Depth(camera, b);
  // A NaN depth would slip through the comparisons below, and an infinite one would spoil the
  // interpolation factor.
  if (!std::isfinite(za) || !std::isfinite(zb)) return false;
  if (za < near && zb < near) return false;
  // With the case of both ends too near gone, at most one end is moved below. The two depths then
  // lie on different sides of the limit, so the divisor cannot be zero.
  glm::vec3 pa = a, pb = b;
  // Depth is affine along the segment, so the crossing of the near plane is a plain lerp.
  if (za < near) pa = a + (b - a) * ((near - za) / (zb - za));
  // Measured from b towards a. With near 0.1, za 2.1 and zb -1.9 the factor is (0.1 + 1.9) / (2.1
  // + 1.9) = 0.5, so the drawn part ends at the midpoint.
  if (zb < near) pb = b + (a - b) * ((near - zb) / (za - zb));
  outA = Project(camera, pa, displaySize);
  outB = Project(camera, pb, displaySize);
  return true;
}

// ======================================================================= field editing

namespace {

// Compares addresses, not names: the field must be the very entry in the type's table or a base's,
// and a copied FieldInfo is refused. This keeps an accessor from being applied to a component of
// an unrelated type. A null type owns nothing.
bool OwnsField(const TypeInfo* type, const FieldInfo& field) {
  for (const TypeInfo* t = type; t; t = t->base)
    for (const FieldInfo& f : t->fields)
      if (&f == &field) return true;
  return false;
}

// Shorter vectors are checked by padding them with zeros, which are finite.
bool Finite(const glm::vec4& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

// `addr` must point at the C++ type cast to for `kind`; nothing here can verify it. The
// alternative placed in `out` is the one ValueWidget and WriteValue later expect for the same
// kind. An unsupported kind leaves `out` untouched.
bool ReadValue(FieldKind kind, const void* addr, FieldValue& out) {
  switch (kind) {
    case FieldKind::Bool: out = *static_cast<const bool*>(addr); return true;
    // Enumerations are accessed through an int pointer, so a registered enumeration must have the
    // size of int.
    case FieldKind::Int:
    case FieldKind::Enum: out = *static_cast<const int*>(addr); return true;
    case FieldKind::Float: out = *static_cast<const float*>(addr); return true;
    case FieldKind::String: out = *static_cast<const std::string*>(addr); return true;
    case FieldKind::Vec2: out = *static_cast<const glm::vec2*>(addr); return true;
    case FieldKind::Vec3: out = *static_cast<const glm::vec3*>(addr); return true;
    case FieldKind::Color: out = *static_cast<const glm::vec4*>(addr); return true;
    default: return false;
  }
}

// Returning false for an equal value is what lets the edit functions skip the validation hook. A
// stored NaN compares unequal to everything, so a finite value can still replace it.
template <class T>
bool Store(void* addr, const T& value) {
  T& dst = *static_cast<T*>(addr);
  if (dst == value) return false;
  dst = value;
  return true;
}

// Writes `value` into a plain value of `kind` at `addr`; false when it does not fit or equals
// what is there.
bool WriteValue(FieldKind kind, const FieldInfo& f, void* addr, const FieldValue& value) {
  switch (kind) {
    case FieldKind::Bool: {
      const bool* v = std::get_if<bool>(&value);
      return v && Store(addr, *v);
    }
    case FieldKind::Int: {
      const int* v = std::get_if<int>(&value);
      if (!v) return false;
      int i = *v;
      // The float limits become the whole numbers inside them: 0.5 to 3.7 gives 1 to 3, and an
      // exclusive minimum of 1 gives 2.
      if (f.hasRange && f.min <= f.max) {
        // Limits as the scene loader applies them: an exclusive lower limit is itself out.
        const int lo = f.minExclusive ? static_cast<int>(std::floor(f.min)) + 1
                                      : static_cast<int>(std::ceil(f.min));
        const int hi = static_cast<int>(std::floor(f.max));
        // std::clamp requires lo <= hi. A range such as 0.2 to 0.8 holds no whole number (lo 1, hi
        // 0), and the value is then left as given.
        if (lo <= hi) i = std::clamp(i, lo, hi);
      }
      return Store(addr, i);
    }
    case FieldKind::Enum: {
      const int* v = std::get_if<int>(&value);
      if (!v || *v < 0) return false;
      // Without registered names there is no upper bound to check, so any non-negative index is
      // accepted.
      if (!f.enumNames.empty() && *v >= static_cast<int>(f.enumNames.size())) return false;
      return Store(addr, *v);
    }
    case FieldKind::Float: {
      const float* v = std::get_if<float>(&value);
      // Must come before the clamp, which would turn an infinity into an ordinary limit value.
      if (!v || !std::isfinite(*v)) return false;
      float x = *v;
      if (f.hasRange && f.min <= f.max) {
        // A value below an exclusive minimum lands on the limit and is then refused: with an
        // exclusive minimum of 0, -3 becomes 0 and nothing is written.
        x = std::clamp(x, f.min, f.max);
        if (f.minExclusive && !(x > f.min)) return false;  // as the loader: the limit itself is out
      }
      return Store(addr, x);
    }
    case FieldKind::String: {
      const std::string* v = std::get_if<std::string>(&value);
      return v && Store(addr, *v);
    }
    case FieldKind::Vec2: {
      const glm::vec2* v = std::get_if<glm::vec2>(&value);
      return v && Finite({*v, 0, 0}) && Store(addr, *v);
    }
    case FieldKind::Vec3: {
      const glm::vec3* v = std::get_if<glm::vec3>(&value);
      return v && Finite({*v, 0}) && Store(addr, *v);
    }
    case FieldKind::Color: {
      const glm::vec4* v = std::get_if<glm::vec4>(&value);
      return v && Finite(*v) && Store(addr, *v);
    }
    default: return false;
  }
}

// The hook table is indexed by HookKind; Has is asked first so that an entry is called only when
// the type reports the hook.
void RunValidate(Behaviour& component) {
  const TypeInfo* t = component.type();
  if (t && t->Has(HookKind::OnValidate))
    t->hooks[static_cast<int>(HookKind::OnValidate)](&component);
}

}  // namespace

// These kinds must match the cases of ReadValue, WriteValue and ValueWidget. A kind added here
// alone would fall into their default branches and could be neither read nor changed.
bool IsEditableKind(FieldKind kind) {
  switch (kind) {
    case FieldKind::Bool:
    case FieldKind::Int:
    case FieldKind::Float:
    case FieldKind::String:
    case FieldKind::Vec2:
    case FieldKind::Vec3:
    case FieldKind::Color:
    case FieldKind::Enum: return true;
    default: return false;
  }
}

// Unlike EditField this does not test `hidden`, so a hidden field can be read but not edited. The
// ownership test comes before the accessor is called on the component.
bool ReadField(Behaviour& component, const FieldInfo& field, FieldValue& out) {
  if (!IsEditableKind(field.kind) || !field.address || !OwnsField(component.type(), field))
    return false;
  return ReadValue(field.kind, field.address(&component), out);
}

bool EditField(Behaviour& component, const FieldInfo& field, const FieldValue& value) {
  if (field.hidden || !IsEditableKind(field.kind) || !field.address ||
      !OwnsField(component.type(), field))
    return false;
  if (!WriteValue(field.kind, field, field.address(&component), value)) return false;
  // Runs after the store so that the hook sees the new value, which it may adjust further. The
  // stored result can therefore differ from `value` although the edit succeeded.
  RunValidate(component);
  return true;
}

bool EditListElement(Behaviour& component, const FieldInfo& field, size_t index,
                     const FieldValue& value) {
  if (field.hidden || field.kind != FieldKind::List || !IsEditableKind(field.elemKind) ||
      !field.address || !field.listSize || !field.listAt || !OwnsField(component.type(), field))
    return false;
  void* list = field.address(&component);
  // Tested before listAt, so an index at or past the end does not reach the element accessor.
  if (index >= field.listSize(list)) return false;
  // The element has its own kind but shares the list field's range and enumeration names, so one
  // registered range limits every element.
  if (!WriteValue(field.elemKind, field, field.listAt(list, index), value)) return false;
  RunValidate(component);
  return true;
}

// Does not check that `method` belongs to the component's type; the caller must ensure it, as
// DrawComponent does by taking methods from EditorButtons. No OnValidate hook is run here after
// the call.
bool InvokeEditorButton(Behaviour& component, const MethodInfo& method) {
  if (!method.editorButton || method.arg != ArgKind::None || !method.invoke) return false;
  method.invoke(&component, MethodArg{});
  return true;
}

// The pointers lead into the type tables themselves and are valid only as long as those tables
// stay unchanged.
std::vector<const MethodInfo*> EditorButtons(const TypeInfo& type) {
  std::vector<const MethodInfo*> out;
  for (const TypeInfo* t = &type; t; t = t->base)
    for (const MethodInfo& m : t->methods)
      if (m.editorButton) out.push_back(&m);
  return out;
}

// Collects the types from derived to base and walks them backwards, so C derived from B derived
// from A lists A's fields, then B's, then C's. The result points at the original table entries,
// which OwnsField needs in order to recognise them by address.
std::vector<const FieldInfo*> InspectorFields(const TypeInfo& type) {
  std::vector<const TypeInfo*> chain;
  for (const TypeInfo* t = &type; t; t = t->base) chain.push_back(t);
  std::vector<const FieldInfo*> out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (const FieldInfo& f : (*it)->fields)
      if (!f.hidden) out.push_back(&f);
  return out;
}

// ======================================================================= overlay

namespace {

// The last number of each colour is its opacity; the fills are kept low so that the scene shows
// through.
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

// Draws the visible part of the segment, or nothing when both ends are nearer than the near plane.
void Segment(ImDrawList* dl, const Camera& cam, const glm::vec3& a, const glm::vec3& b, ImU32 col,
             float width) {
  glm::vec2 pa, pb;
  if (ProjectSegment(cam, a, b, DisplaySize(), pa, pb)) dl->AddLine(Im(pa), Im(pb), col, width);
}

void DrawNavMesh(ImDrawList* dl, const Camera& cam, int& triangleCount) {
  // Reset before the early return, so the panel shows 0 when there is no scene, system or mesh.
  triangleCount = 0;
  Scene* scene = SceneManager::active();
  NavMeshSystem* nav = scene ? scene->GetSystem<NavMeshSystem>() : nullptr;
  if (!nav || !nav->hasMesh()) return;
  // Static so that its memory is reused from frame to frame; it is emptied before each fill. Three
  // consecutive points form one triangle.
  static std::vector<glm::vec3> tris;
  tris.clear();
  nav->DebugTriangles(tris);
  triangleCount = static_cast<int>(tris.size() / 3);
  const glm::vec2 display = DisplaySize();
  const glm::vec3 lift(0.0f, 0.02f, 0.0f);  // keeps the lines off the ground they lie on
  // The bound is written as i + 2 < size because size - 2 would wrap round to a huge number for an
  // empty list.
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
      // At least one corner is too near to project. The cut shape may have four corners, so it is
      // not filled; its edges are clipped one by one instead.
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
    // To find the sphere's size on the display, a second point one radius to the camera's right is
    // projected and the distance between the two is measured. The circle thus shrinks with
    // distance.
    const glm::vec3 side = cam.transform().right() * kDebugCornerRadius;
    if (ProjectToOverlay(cam, a.corner, display, c) &&
        ProjectToOverlay(cam, a.corner + side, display, edge)) {
      // At least two pixels, so that a far corner stays visible.
      const float r = std::max(2.0f, glm::length(edge - c));
      dl->AddCircleFilled(Im(c), r, kRedFill);
      dl->AddCircle(Im(c), r, kRed, 0, 1.5f);
    }
  }
  // The heading is scaled to length one here, so (0, 0, 4) draws a line to position + (0, 0, 1). A
  // length near zero has no direction and would divide by almost nothing, so no line is drawn.
  const float len = glm::length(a.heading);
  if (len > math::kNormalizeEpsilon)
    Segment(dl, cam, a.position, a.position + a.heading / len, kBlue, 2.0f);

  if (!labels) return;
  glm::vec2 at;
  if (!ProjectToOverlay(cam, a.position + glm::vec3(0.0f, 2.0f, 0.0f), display, at)) return;
  // Long diagnostics would cover the map; the inspector shows them whole.
  constexpr size_t kLongestLine = 72;
  std::string text = a.name.empty() ? a.task : a.name + "  " + a.task;
  for (const std::string& line : a.info) {
    if (line.empty()) continue;
    text += "\n";
    // The three dots count towards the limit: a line of 80 keeps its first 69 characters and ends
    // up 72 long.
    text += line.size() > kLongestLine ? line.substr(0, kLongestLine - 3) + "..." : line;
  }
  const ImVec2 size = ImGui::CalcTextSize(text.c_str());
  ImVec2 tl(at.x - size.x * 0.5f, at.y - size.y);
  // Characters close together would stack their labels on top of each other: lift a label
  // above every one it would cover.
  for (bool moved = true; moved;) {
    // Lifting clear of one label may land on another that was already checked, so the scan repeats
    // until a full pass moves nothing. Labels move only upwards, so a rectangle once cleared
    // cannot overlap again, and the loop ends.
    moved = false;
    for (const ImVec4& r : placed)
      if (tl.x < r.z && tl.x + size.x > r.x && tl.y < r.w && tl.y + size.y > r.y) {
        // The new bottom edge lies 6 pixels above the other rectangle: with its top at 100 and a
        // text height of 30, the text starts at 64 and ends at 94.
        tl.y = r.y - size.y - 6.0f;
        moved = true;
      }
  }
  // Stores the padded rectangle exactly as it is drawn below, so later labels avoid the background
  // and not just the text.
  placed.push_back(ImVec4(tl.x - 3, tl.y - 2, tl.x + size.x + 3, tl.y + size.y + 2));
  dl->AddRectFilled(ImVec2(tl.x - 3, tl.y - 2), ImVec2(tl.x + size.x + 3, tl.y + size.y + 2),
                    kLabelBack, 3.0f);
  dl->AddText(tl, kLabelText, text.c_str());
}

}  // namespace

void DrawOverlay(const OverlayStats& stats, const std::vector<DebugAgentView>& agents,
                 bool navmesh) {
  static float history[120] = {};
  static int historyAt = 0;
  static bool labels = true;
  history[historyAt] = stats.frameSeconds * 1000.0f;
  // A ring of 120 samples: after the step `historyAt` names the oldest one, the next to be
  // overwritten. PlotLines below takes it as its starting offset, so the graph runs from oldest to
  // newest.
  historyAt = (historyAt + 1) % 120;

  int triangles = 0;
  Camera* cam = Camera::main();
  if (cam) {
    // The background list lies behind all ImGui windows, so the panel and the inspector cover
    // these drawings.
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
    // A duration of 0.02 s shows as 20 ms and 50 fps; zero shows 0 fps instead of dividing by it.
    const float fps = stats.frameSeconds > 0.0f ? 1.0f / stats.frameSeconds : 0.0f;
    ImGui::Text("Frame %.2f ms (%.0f fps)", static_cast<double>(ms), static_cast<double>(fps));
    ImGui::PlotLines("##frames", history, 120, historyAt, nullptr, 0.0f, 50.0f, ImVec2(220, 40));
    ImGui::Text("Draw calls %d", stats.drawCalls);
    ImGui::Text("AI agents %d", static_cast<int>(agents.size()));
    if (!cam)
      ImGui::TextUnformatted("No main camera");
    else if (navmesh)
      ImGui::Text("Navmesh triangles %d", triangles);
    // The agents were already drawn above, so a change of this switch shows from the next frame
    // on.
    ImGui::Checkbox("Labels", &labels);
    // Off-screen characters have no label: the list names every one.
    if (!agents.empty() && ImGui::TreeNode("Agents")) {
      for (const DebugAgentView& a : agents)
        ImGui::Text("%s: %s%s", a.name.c_str(), a.task.c_str(),
                    a.followingPath ? "" : " (no path)");
      ImGui::TreePop();
    }
  }
  // ImGui requires End after every Begin, even one that returned false, so this stands outside the
  // condition.
  ImGui::End();
}

// ======================================================================= inspector

namespace {

// A Ref rather than a plain pointer, because it tests false once the object is gone. Every use
// checks it before calling get.
Ref<GameObject> g_selected;
bool g_reveal = false;  // open the hierarchy down to the selection in the next drawing
std::string g_filter;

// Tells three failures apart: nothing assigned, an assigned target that cannot be found, and an
// object still reachable although the reference no longer counts as valid.
std::string RefText(const RefBase& ref) {
  if (ref.IsEmpty()) return "None";
  Object* o = ref.object();
  if (!o) return "Missing";
  std::string s = o->GetName() + " (" + o->TypeName() + ")";
  if (!ref) s += " (destroyed)";
  return s;
}

std::string ArgText(const MethodArg& arg) {
  if (const bool* b = std::get_if<bool>(&arg)) return *b ? "True" : "False";
  if (const int* i = std::get_if<int>(&arg)) return std::to_string(*i);
  if (const float* f = std::get_if<float>(&arg)) {
    // %g drops trailing zeros: 0.5 prints as 0.5, where std::to_string would give 0.500000.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(*f));
    return buf;
  }
  if (const std::string* s = std::get_if<std::string>(&arg)) return "\"" + *s + "\"";
  return "";
}

// Must directly follow the widget it describes, because IsItemHovered refers to the last item
// drawn. The text goes through "%s" so that a percent sign in it is not read as a format.
void Tooltip(const FieldInfo& f) {
  if (!f.tooltip.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", f.tooltip.c_str());
}

// The widget of one plain value; true when the user changed `v`.
bool ValueWidget(const char* label, FieldKind kind, const FieldInfo& f, FieldValue& v) {
  // `v` must hold the alternative ReadValue produces for `kind`; std::get throws on any other. The
  // limits given to the sliders only guide the user, since the binding checks are in WriteValue.
  switch (kind) {
    case FieldKind::Bool: return ImGui::Checkbox(label, &std::get<bool>(v));
    case FieldKind::Int: {
      int& i = std::get<int>(v);
      if (f.hasRange && f.min <= f.max)
        return ImGui::SliderInt(label, &i, static_cast<int>(std::ceil(f.min)),
                                static_cast<int>(std::floor(f.max)));
      return ImGui::DragInt(label, &i);
    }
    case FieldKind::Float: {
      float& x = std::get<float>(v);
      // The slider can reach an exclusive minimum, but EditField then refuses the value and the
      // field keeps its old one.
      if (f.hasRange && f.min <= f.max) return ImGui::SliderFloat(label, &x, f.min, f.max, "%.3f");
      // Equal limits of 0 and 0 tell DragFloat that there is no range.
      return ImGui::DragFloat(label, &x, 0.05f, 0.0f, 0.0f, "%.3f");
    }
    case FieldKind::String: return ImGui::InputText(label, &std::get<std::string>(v));
    case FieldKind::Vec2: return ImGui::DragFloat2(label, &std::get<glm::vec2>(v).x, 0.05f);
    case FieldKind::Vec3: return ImGui::DragFloat3(label, &std::get<glm::vec3>(v).x, 0.05f);
    case FieldKind::Color: return ImGui::ColorEdit4(label, &std::get<glm::vec4>(v).x);
    case FieldKind::Enum: {
      int& i = std::get<int>(v);
      if (f.enumNames.empty()) return ImGui::InputInt(label, &i);
      // An index outside the names shows as "?" and stays unchanged until the user picks an entry.
      const char* current = i >= 0 && i < static_cast<int>(f.enumNames.size())
                                ? f.enumNames[static_cast<size_t>(i)].c_str()
                                : "?";
      bool changed = false;
      if (ImGui::BeginCombo(label, current)) {
        for (size_t n = 0; n < f.enumNames.size(); ++n) {
          const bool sel = static_cast<int>(n) == i;
          if (ImGui::Selectable(f.enumNames[n].c_str(), sel)) {
            i = static_cast<int>(n);
            changed = true;
          }
          if (sel) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
      }
      return changed;
    }
    default: return false;
  }
}

void DrawEvent(const FieldInfo& f, Behaviour& c) {
  // The cast from a void pointer adjusts nothing, so the field's accessor must return the address
  // of the SceneEventBase part itself.
  auto* ev = static_cast<SceneEventBase*>(f.address(&c));
  const std::string label = f.name + " (" + std::to_string(ev->persistent.size()) + " wired)";
  // The plain name serves as the node's id and the counted label only as its text, so the node
  // stays open when the number of calls changes.
  const bool open = ImGui::TreeNode(f.name.c_str(), "%s", label.c_str());
  Tooltip(f);
  if (!open) return;
  for (const PersistentCall& call : ev->persistent) {
    const std::string text = RefText(call.target) + "." + (call.method ? call.method->name : "?") +
                             "(" + ArgText(call.arg) + ")";
    ImGui::BulletText("%s", text.c_str());
  }
  ImGui::TreePop();
}

void DrawList(const FieldInfo& f, Behaviour& c) {
  void* list = f.address(&c);
  // Without a size function the list counts as empty, and the loop that calls listAt is not
  // entered.
  const size_t n = f.listSize ? f.listSize(list) : 0;
  const std::string label = f.name + " [" + std::to_string(n) + "]";
  const bool open = ImGui::TreeNode(f.name.c_str(), "%s", label.c_str());
  Tooltip(f);
  if (!open) return;
  for (size_t i = 0; i < n; ++i) {
    ImGui::PushID(static_cast<int>(i));
    const std::string elem = "[" + std::to_string(i) + "]";
    void* addr = f.listAt(list, i);
    FieldValue v;
    // Elements that are neither plain values nor references draw no row, though they still count
    // in the label.
    if (IsEditableKind(f.elemKind) && ReadValue(f.elemKind, addr, v)) {
      if (ValueWidget(elem.c_str(), f.elemKind, f, v)) EditListElement(c, f, i, v);
    } else if (f.elemKind == FieldKind::ObjectRef || f.elemKind == FieldKind::ComponentRef) {
      ImGui::Text("%s %s", elem.c_str(), RefText(*static_cast<RefBase*>(addr)).c_str());
    }
    ImGui::PopID();
  }
  ImGui::TreePop();
}

void DrawField(const FieldInfo& f, Behaviour& c) {
  if (!f.header.empty()) {
    ImGui::Spacing();
    ImGui::TextColored(ImVec4(1.0f, 0.85f, 0.4f, 1.0f), "%s", f.header.c_str());
    ImGui::Separator();
  }
  // Comes after the heading, so a field without an accessor can still carry a section title.
  if (!f.address) return;
  switch (f.kind) {
    case FieldKind::ObjectRef:
    case FieldKind::ComponentRef: {
      const std::string text = RefText(*static_cast<RefBase*>(f.address(&c)));
      ImGui::LabelText(f.name.c_str(), "%s", text.c_str());
      Tooltip(f);
      return;
    }
    case FieldKind::Event: DrawEvent(f, c); return;
    case FieldKind::List: DrawList(f, c); return;
    default: break;
  }
  FieldValue v;
  if (!ReadField(c, f, v)) return;
  // The value is read afresh every frame, so after a refused or clamped edit the widget returns to
  // what the field really holds.
  if (ValueWidget(f.name.c_str(), f.kind, f, v)) EditField(c, f, v);
  Tooltip(f);
}

void DrawComponent(Behaviour& c) {
  const TypeInfo* type = c.type();
  // Two components of one type have the same title; the address in the id keeps their widgets
  // apart.
  ImGui::PushID(&c);
  // ImGui hides everything from ## on but uses it in the id.
  const std::string title = std::string(c.TypeName()) + "##component";
  if (ImGui::CollapsingHeader(title.c_str(), ImGuiTreeNodeFlags_DefaultOpen) && type) {
    bool enabled = c.enabled();
    if (ImGui::Checkbox("Enabled", &enabled)) c.SetEnabled(enabled);
    for (const FieldInfo* f : InspectorFields(*type)) {
      // A base and a derived type may both have a field of the same name, so the table entry's
      // address forms the id.
      ImGui::PushID(f);
      DrawField(*f, c);
      ImGui::PopID();
    }
    for (const MethodInfo* m : EditorButtons(*type)) {
      ImGui::PushID(m);
      const std::string text = m->buttonText.empty() ? m->name : m->buttonText;
      // InvokeEditorButton would refuse a method that takes an argument, so its button is shown
      // greyed out. The closing test must use the same condition to keep the pair balanced.
      if (m->arg != ArgKind::None) ImGui::BeginDisabled();
      if (ImGui::Button(text.c_str())) InvokeEditorButton(c, *m);
      if (m->arg != ArgKind::None) ImGui::EndDisabled();
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s.%s()", c.TypeName(), m->name.c_str());
      ImGui::PopID();
    }
  }
  ImGui::PopID();
}

void DrawObject(GameObject& go) {
  ImGui::PushID(&go);
  bool active = go.activeSelf();
  if (ImGui::Checkbox("##active", &active)) go.SetActive(active);
  ImGui::SameLine();
  std::string name = go.name();
  if (ImGui::InputText("Name", &name)) go.SetName(name);
  ImGui::Text("Tag %s  Layer %d%s", go.tag().empty() ? "-" : go.tag().c_str(), go.layer(),
              go.activeInHierarchy() ? "" : "  (inactive in hierarchy)");

  if (ImGui::CollapsingHeader("Transform", ImGuiTreeNodeFlags_DefaultOpen)) {
    Transform& t = go.transform();
    glm::vec3 p = t.localPosition();
    // Numbers can also be typed in, so the result is tested before it reaches the transform; one
    // bad component discards the whole edit.
    if (ImGui::DragFloat3("Position", &p.x, 0.05f) && Finite({p, 0})) t.SetLocalPosition(p);
    // No angles are kept between frames: they are derived from the quaternion each time, so an
    // edit may come back as a different triple for the same rotation.
    glm::vec3 e = math::ToEuler(t.localRotation());
    if (ImGui::DragFloat3("Rotation", &e.x, 0.5f) && Finite({e, 0}))
      t.SetLocalRotation(math::Euler(e));
    glm::vec3 s = t.localScale();
    if (ImGui::DragFloat3("Scale", &s.x, 0.02f) && Finite({s, 0})) t.SetLocalScale(s);
    const glm::vec3 w = t.position();
    ImGui::TextDisabled("World (%.2f, %.2f, %.2f)", static_cast<double>(w.x),
                        static_cast<double>(w.y), static_cast<double>(w.z));
  }
  // A button or an edit may add or remove components: walk a copy.
  const std::vector<Behaviour*> components = go.components();
  for (Behaviour* c : components)
    if (c && c->IsAlive()) DrawComponent(*c);
  ImGui::PopID();
}

// Finds the filter anywhere in the name, ignoring case: "OOR" matches "Door_01". The cast to
// unsigned char is needed because std::tolower is undefined for negative values other than EOF.
bool Matches(const std::string& name, const std::string& filter) {
  auto lower = [](std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
  };
  return lower(name).find(lower(filter)) != std::string::npos;
}

void SelectableRow(GameObject& go, ImGuiTreeNodeFlags flags, bool& open) {
  if (g_selected && g_selected.get() == &go) flags |= ImGuiTreeNodeFlags_Selected;
  if (!go.activeInHierarchy())
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  // The object's address is the id, so objects sharing a name stay distinct and renaming one does
  // not close its node.
  open = ImGui::TreeNodeEx(&go, flags, "%s", go.name().c_str());
  if (!go.activeInHierarchy()) ImGui::PopStyleColor();
  // Refers to the row just drawn. The details pane is drawn later and shows the new selection in
  // the same frame, while the row's highlight follows in the next.
  if (ImGui::IsItemClicked()) g_selected = Ref<GameObject>(&go);
}

bool IsAncestorOf(const GameObject& go, const GameObject* of) {
  if (!of) return false;
  // Starts at the parent, so an object is not its own ancestor; revealing a selection opens the
  // nodes above it without expanding the selection itself.
  for (const Transform* t = of->transform().parent(); t; t = t->parent())
    if (t->gameObject() == &go) return true;
  return false;
}

void HierarchyNode(GameObject& go) {
  if (!go.IsAlive()) return;
  const auto& children = go.transform().children();
  ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
  if (children.empty()) flags |= ImGuiTreeNodeFlags_Leaf;
  // Applies to the next tree node, so it must come before SelectableRow.
  if (g_reveal && g_selected && IsAncestorOf(go, g_selected.get())) ImGui::SetNextItemOpen(true);
  bool open = false;
  SelectableRow(go, flags, open);
  if (!open) return;
  for (Transform* child : std::vector<Transform*>(children))
    if (child && child->gameObject()) HierarchyNode(*child->gameObject());
  // Balances the push made by an open node, leaves included; the early return above covers closed
  // nodes, which push nothing.
  ImGui::TreePop();
}

}  // namespace

void SelectInInspector(GameObject* object) {
  g_selected = Ref<GameObject>(object);
  // Only a request: DrawInspector carries it out and clears it when it next draws the unfiltered
  // tree, so it waits while a filter is set or the window is closed.
  g_reveal = object != nullptr;
}

GameObject* InspectorSelection() { return g_selected ? g_selected.get() : nullptr; }

void DrawInspector(Scene& scene, bool* open) {
  if (!open || !*open) return;
  ImGui::SetNextWindowSize(ImVec2(480, 640), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowPos(ImVec2(ImGui::GetIO().DisplaySize.x - 490, 10), ImGuiCond_FirstUseEver);
  // False when the window is collapsed; End is still due before returning.
  if (!ImGui::Begin("Inspector", open)) {
    ImGui::End();
    return;
  }
  ImGui::Text("Scene %s: %d objects", scene.name().c_str(),
              static_cast<int>(scene.liveObjectCount()));
  ImGui::InputTextWithHint("##filter", "filter by name", &g_filter);

  // About a third of the remaining height, but no less than 120: 600 gives 210, while 300 would
  // give 105 and is raised to 120.
  const float hierarchyHeight = std::max(120.0f, ImGui::GetContentRegionAvail().y * 0.35f);
  if (ImGui::BeginChild("hierarchy", ImVec2(0, hierarchyHeight), true)) {
    if (g_filter.empty()) {
      for (GameObject* root : std::vector<GameObject*>(scene.roots()))
        if (root) HierarchyNode(*root);
      // Cleared after one full pass; left set, it would reopen the ancestors every frame and the
      // user could not close them.
      g_reveal = false;
    } else {
      // With a filter the matches form a flat list. NoTreePushOnOpen makes the rows push nothing,
      // so there is no TreePop and `rowOpen` goes unused.
      scene.ForEachObject([](GameObject& go) {
        if (!go.IsAlive() || !Matches(go.name(), g_filter)) return;
        bool rowOpen = false;
        SelectableRow(go,
                      ImGuiTreeNodeFlags_Leaf | ImGuiTreeNodeFlags_NoTreePushOnOpen |
                          ImGuiTreeNodeFlags_SpanAvailWidth,
                      rowOpen);
      });
    }
  }
  ImGui::EndChild();

  if (ImGui::BeginChild("details")) {
    // Leave room for the field names to the right of the widgets.
    ImGui::PushItemWidth(-std::max(140.0f, ImGui::GetWindowWidth() * 0.42f));
    GameObject* sel = g_selected ? g_selected.get() : nullptr;
    // A selection from another scene is kept but not shown here.
    if (sel && sel->scene() == &scene)
      DrawObject(*sel);
    else
      ImGui::TextDisabled("Select an object");
    ImGui::PopItemWidth();
  }
  ImGui::EndChild();
  ImGui::End();
}

}  // namespace fb

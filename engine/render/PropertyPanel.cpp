/*
 * Draws an ImGui window that picks one object of a scene and edits it in place. DrawInspector
 * fills the hierarchy pane first, whose rows write g_selected, then the details pane, which reads
 * it in the same frame, so a click shows its object at once. From there control runs down through
 * DrawObject, DrawComponent and DrawField; a plain field is read into a temporary FieldValue,
 * offered to ValueWidget and written back only when the widget reports a change. The selection,
 * the pending reveal and the filter text are file-level state that outlives a frame.
 */
#include "engine/render/PropertyPanel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/event/SceneEvent.h"
#include "engine/math/Math.h"
#include "engine/serial/FieldEdit.h"

namespace fb {

namespace {

// Tested before each get(), because the object may be gone by the next drawing.
Ref<GameObject> g_selected;
bool g_reveal = false;  // open the hierarchy down to the selection in the next drawing
std::string g_filter;

// One infinite or NaN component rejects the whole vector, so DrawObject drops that edit and the
// transform keeps its old value.
bool Finite(const glm::vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Tells apart four states: nothing assigned, an assignment with no object behind it, a live
// object, and one that can still be read although the reference already tests false. The last
// keeps its name, as in "Lamp (Light) (destroyed)".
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

// ImGui's hover test is about the last item submitted, so call this right after the field's
// widget, before any child rows are drawn.
void Tooltip(const FieldInfo& f) {
  if (!f.tooltip.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", f.tooltip.c_str());
}

// The widget of one plain value; true when the user changed `v`.
bool ValueWidget(const char* label, FieldKind kind, const FieldInfo& f, FieldValue& v) {
  // std::get throws when v holds another alternative, so v must have been read for this same kind.
  // An Enum travels as an int.
  switch (kind) {
    case FieldKind::Bool: return ImGui::Checkbox(label, &std::get<bool>(v));
    case FieldKind::Int: {
      int& i = std::get<int>(v);
      // Fractional limits round inward, so the slider stays within the range: 0.5 to 3.5 offers 1
      // to 3. A reversed range falls through to the unbounded drag.
      if (f.hasRange && f.min <= f.max)
        return ImGui::SliderInt(label, &i, static_cast<int>(std::ceil(f.min)),
                                static_cast<int>(std::floor(f.max)));
      return ImGui::DragInt(label, &i);
    }
    case FieldKind::Float: {
      float& x = std::get<float>(v);
      if (f.hasRange && f.min <= f.max) return ImGui::SliderFloat(label, &x, f.min, f.max, "%.3f");
      // Equal limits (0 and 0) mean no limit to ImGui.
      return ImGui::DragFloat(label, &x, 0.05f, 0.0f, 0.0f, "%.3f");
    }
    case FieldKind::String: return ImGui::InputText(label, &std::get<std::string>(v));
    case FieldKind::Vec2: return ImGui::DragFloat2(label, &std::get<glm::vec2>(v).x, 0.05f);
    case FieldKind::Vec3: return ImGui::DragFloat3(label, &std::get<glm::vec3>(v).x, 0.05f);
    case FieldKind::Color: return ImGui::ColorEdit4(label, &std::get<glm::vec4>(v).x);
    case FieldKind::Enum: {
      int& i = std::get<int>(v);
      if (f.enumNames.empty()) return ImGui::InputInt(label, &i);
      // A stored number outside the names shows as "?" and is kept until the user picks an entry.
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
  auto* ev = static_cast<SceneEventBase*>(f.address(&c));
  const std::string label = f.name + " (" + std::to_string(ev->persistent.size()) + " wired)";
  // The id is the bare name and the count is only in the label, so the node stays open when the
  // count changes.
  const bool open = ImGui::TreeNode(f.name.c_str(), "%s", label.c_str());
  Tooltip(f);
  if (!open) return;
  for (const PersistentCall& call : ev->persistent) {
    // Reads like "Lamp (Light).Toggle(True)", with "?" in place of a null method.
    const std::string text = RefText(call.target) + "." + (call.method ? call.method->name : "?") +
                             "(" + ArgText(call.arg) + ")";
    ImGui::BulletText("%s", text.c_str());
  }
  ImGui::TreePop();
}

void DrawList(const FieldInfo& f, Behaviour& c) {
  void* list = f.address(&c);
  // Without a size function the list counts as empty, so listAt is not reached.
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
    // Where no value can be read, references show as text and other kinds leave no row.
    if (ReadListElement(c, f, i, v)) {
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
  // A field without an address still gets its heading above, but nothing more.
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
  // The widget changed only the copy in v; the next frame reads the member afresh.
  if (ValueWidget(f.name.c_str(), f.kind, f, v)) EditField(c, f, v);
  Tooltip(f);
}

void DrawComponent(Behaviour& c) {
  const TypeInfo* type = c.type();
  // The address scopes the ids below, so two components of one type keep separate widgets.
  ImGui::PushID(&c);
  const std::string title = std::string(c.TypeName()) + "##component";
  // The type is tested after the header call, so a component without type information still shows
  // its header.
  if (ImGui::CollapsingHeader(title.c_str(), ImGuiTreeNodeFlags_DefaultOpen) && type) {
    bool enabled = c.enabled();
    if (ImGui::Checkbox("Enabled", &enabled)) c.SetEnabled(enabled);
    for (const FieldInfo* f : InspectorFields(*type)) {
      ImGui::PushID(f);
      DrawField(*f, c);
      ImGui::PopID();
    }
    for (const MethodInfo* m : EditorButtons(*type)) {
      ImGui::PushID(m);
      const std::string text = m->buttonText.empty() ? m->name : m->buttonText;
      // There is no argument to pass from here, so a method that takes one is shown greyed and
      // cannot be clicked.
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
  // Another object gives the widgets other ids, so half-typed text does not carry over when the
  // selection changes.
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
    if (ImGui::DragFloat3("Position", &p.x, 0.05f) && Finite(p)) t.SetLocalPosition(p);
    // The angles are derived from the rotation each frame and turned back only on a change, so
    // merely looking at an object never rewrites its rotation.
    glm::vec3 e = math::ToEuler(t.localRotation());
    if (ImGui::DragFloat3("Rotation", &e.x, 0.5f) && Finite(e)) t.SetLocalRotation(math::Euler(e));
    glm::vec3 s = t.localScale();
    if (ImGui::DragFloat3("Scale", &s.x, 0.02f) && Finite(s)) t.SetLocalScale(s);
    const glm::vec3 w = t.position();
    ImGui::TextDisabled("World (%.2f, %.2f, %.2f)", static_cast<double>(w.x),
                        static_cast<double>(w.y), static_cast<double>(w.z));
  }
  // A button or an edit may add or remove components: walk a copy.
  const std::vector<Behaviour*> components = go.components();
  // The copy may still name a component destroyed by one drawn earlier in this loop, hence the
  // test before each.
  for (Behaviour* c : components)
    if (c && c->IsAlive()) DrawComponent(*c);
  ImGui::PopID();
}

// Finds the filter anywhere in the name, ignoring case: "cam" matches "MainCamera".
bool Matches(const std::string& name, const std::string& filter) {
  auto lower = [](std::string s) {
    // std::tolower is undefined for negative values other than EOF, which a plain char above 127
    // can be.
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
  };
  return lower(name).find(lower(filter)) != std::string::npos;
}

void SelectableRow(GameObject& go, ImGuiTreeNodeFlags flags, bool& open) {
  if (g_selected && g_selected.get() == &go) flags |= ImGuiTreeNodeFlags_Selected;
  if (!go.activeInHierarchy())
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  // The object's address is the id, so objects with equal names stay separate rows.
  open = ImGui::TreeNodeEx(&go, flags, "%s", go.name().c_str());
  if (!go.activeInHierarchy()) ImGui::PopStyleColor();
  if (ImGui::IsItemClicked()) g_selected = Ref<GameObject>(&go);
}

// The walk starts at the parent, so an object is not its own ancestor.
bool IsAncestorOf(const GameObject& go, const GameObject* of) {
  if (!of) return false;
  for (const Transform* t = of->transform().parent(); t; t = t->parent())
    if (t->gameObject() == &go) return true;
  return false;
}

void HierarchyNode(GameObject& go) {
  if (!go.IsAlive()) return;
  const auto& children = go.transform().children();
  ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
  if (children.empty()) flags |= ImGuiTreeNodeFlags_Leaf;
  // Must precede the row it opens. With C selected under A > B > C, A is opened, the recursion
  // reaches B and opens it too, all in one drawing; C keeps its own state.
  if (g_reveal && g_selected && IsAncestorOf(go, g_selected.get())) ImGui::SetNextItemOpen(true);
  bool open = false;
  SelectableRow(go, flags, open);
  // A closed node pushed nothing, so it must skip TreePop. A leaf reports itself open and does
  // reach it.
  if (!open) return;
  for (Transform* child : std::vector<Transform*>(children))
    if (child && child->gameObject()) HierarchyNode(*child->gameObject());
  ImGui::TreePop();
}

}  // namespace

void SelectInInspector(GameObject* object) {
  g_selected = Ref<GameObject>(object);
  // A click on a row sets only g_selected; this call alone asks for the tree to be opened.
  g_reveal = object != nullptr;
}

GameObject* InspectorSelection() { return g_selected ? g_selected.get() : nullptr; }

void DrawInspector(Scene& scene, bool* open) {
  if (!open || !*open) return;
  ImGui::SetNextWindowSize(ImVec2(480, 640), ImGuiCond_FirstUseEver);
  // The 480 wide window keeps 10 pixels from the right edge: on a 1280 wide display it spans 790
  // to 1270.
  ImGui::SetNextWindowPos(ImVec2(ImGui::GetIO().DisplaySize.x - 490, 10), ImGuiCond_FirstUseEver);
  // End is due even when Begin returns false, as EndChild is below; TreePop is not.
  if (!ImGui::Begin("Inspector", open)) {
    ImGui::End();
    return;
  }
  ImGui::Text("Scene %s: %d objects", scene.name().c_str(),
              static_cast<int>(scene.liveObjectCount()));
  ImGui::InputTextWithHint("##filter", "filter by name", &g_filter);

  // 600 pixels left give the tree 210; below about 343 the minimum of 120 holds.
  const float hierarchyHeight = std::max(120.0f, ImGui::GetContentRegionAvail().y * 0.35f);
  if (ImGui::BeginChild("hierarchy", ImVec2(0, hierarchyHeight), true)) {
    if (g_filter.empty()) {
      for (GameObject* root : std::vector<GameObject*>(scene.roots()))
        if (root) HierarchyNode(*root);
      // Cleared after one drawing so the user can fold nodes again. While a filter is set the
      // request stays pending.
      g_reveal = false;
    } else {
      // Matches form a flat list: these rows push no tree level, so rowOpen is ignored and no
      // TreePop follows.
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
    // A selection from another scene stays stored, but only the hint is shown for it here.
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

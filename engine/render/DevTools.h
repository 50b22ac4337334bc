#pragma once
// DevTools: the windowed game's debug tools, drawn with Dear ImGui.
//
//  - The overlay (F3): frame time and draw calls in a small panel; over the 3D view the
//    navigation mesh and, for every computer-played character, its current corner (a red
//    sphere of radius 0.2 with a red line to it), the rest of its path, its heading (a blue line
//    of length one) and its task and diagnostic texts.
//  - The inspector (F2): the active scene's object hierarchy; the selected object's switch,
//    transform and components, each field edited through the field table with the widget of its
//    kind (a slider where the field has a range; references, events and lists of references read
//    only), headings and help texts where the registration gives them, and a button for every
//    method marked as an editor button. An edit runs the component's OnValidate hook.
//
// DrawOverlay and DrawInspector must be called between ImGui::NewFrame and ImGui::Render on the
// main thread (the window loop does so after LateUpdate). The engine knows nothing of the game:
// the app fills DebugAgentView from the game's AI components (app/DevToolsBridge.h).
//
// The field helpers below (ReadField, EditField, EditListElement, InvokeEditorButton) and the
// projection helpers need no ImGui context.
#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/TypeInfo.h"

namespace fb {

class Behaviour;
class Camera;
class GameObject;
class Scene;

// One computer-played character as the overlay draws it. Positions are world units.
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

struct OverlayStats {
  float frameSeconds = 0.0f;  // the last frame's duration, seconds
  int drawCalls = 0;          // draw calls of the last frame
};

// The radius of the corner sphere, world units.
inline constexpr float kDebugCornerRadius = 0.2f;

// Draws the overlay panel and, through Camera::main (nothing 3D without one), the navigation
// mesh of the active scene (when `navmesh` is set) and every agent in `agents`.
void DrawOverlay(const OverlayStats& stats, const std::vector<DebugAgentView>& agents,
                 bool navmesh);

// Draws the inspector window over `scene` while `*open` is set; the window's close box clears
// it. The selection is kept between frames and forgotten when its object goes.
void DrawInspector(Scene& scene, bool* open);
// Selects `object` in the inspector (null clears the selection), as a click in its hierarchy does.
void SelectInInspector(GameObject* object);
// The object the inspector shows; null when none is selected or it is gone.
GameObject* InspectorSelection();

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

// ---- field editing (no ImGui needed) ----

// A plain field value: bool, int (enumerations by their value index), float, string, vectors
// and colours (vec4).
using FieldValue = std::variant<bool, int, float, std::string, glm::vec2, glm::vec3, glm::vec4>;

// Whether the inspector edits a field of this kind in place (references and events are shown
// read only; lists show their elements).
bool IsEditableKind(FieldKind kind);
// The current value of a plain field of `component`. False for references, events and lists.
bool ReadField(Behaviour& component, const FieldInfo& field, FieldValue& out);
// One edit from the inspector: writes `value` into the field of `component` and then runs the
// component's OnValidate hook once. A number of a field with a range is clamped into it; an
// enumeration value must be one of its names' indices. False, with nothing written and no hook
// run, when the value does not fit the field (wrong type, not finite, enumeration index out of
// range), the field is not a plain value, or the value equals the current one.
bool EditField(Behaviour& component, const FieldInfo& field, const FieldValue& value);
// The same for element `index` of a list field of plain values; false also when `index` is
// past the end.
bool EditListElement(Behaviour& component, const FieldInfo& field, size_t index,
                     const FieldValue& value);
// Runs an editor button: a method marked as an editor button that takes no argument. False
// (nothing called) for any other method.
bool InvokeEditorButton(Behaviour& component, const MethodInfo& method);
// The methods of the component's type and its bases marked as editor buttons, own type first.
std::vector<const MethodInfo*> EditorButtons(const TypeInfo& type);
// The fields the inspector shows, base types' first, hidden ones left out.
std::vector<const FieldInfo*> InspectorFields(const TypeInfo& type);

}  // namespace fb

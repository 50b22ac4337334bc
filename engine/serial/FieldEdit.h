#pragma once
// Field editing through the registration's field tables: reading a plain field's value and
// writing one, with the limits the scene loader enforces, then running the component's
// OnValidate hook. The inspector (engine/render/PropertyPanel.h) draws its widgets over these; they
// need no ImGui and no window.
#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/TypeInfo.h"

namespace fb {

class Behaviour;

// A plain field value: bool, int (enumerations by their value index), float, string, vectors
// and colours (vec4).
using FieldValue = std::variant<bool, int, float, std::string, glm::vec2, glm::vec3, glm::vec4>;

// Whether the inspector edits a field of this kind in place (references and events are shown
// read only; lists show their elements).
bool IsEditableKind(FieldKind kind);
// The current value of a plain field of `component`. False for references, events and lists.
bool ReadField(Behaviour& component, const FieldInfo& field, FieldValue& out);
// The current value of element `index` of a list field of plain values. False for lists of
// references, for any other field, and when `index` is past the end.
bool ReadListElement(Behaviour& component, const FieldInfo& field, size_t index, FieldValue& out);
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

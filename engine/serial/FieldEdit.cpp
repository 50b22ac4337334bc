#include "engine/serial/FieldEdit.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Behaviour.h"

namespace fb {

namespace {

bool OwnsField(const TypeInfo* type, const FieldInfo& field) {
  for (const TypeInfo* t = type; t; t = t->base)
    for (const FieldInfo& f : t->fields)
      if (&f == &field) return true;
  return false;
}

bool Finite(const glm::vec4& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

bool ReadValue(FieldKind kind, const void* addr, FieldValue& out) {
  switch (kind) {
    case FieldKind::Bool: out = *static_cast<const bool*>(addr); return true;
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
      if (f.hasRange && f.min <= f.max) {
        // Limits as the scene loader applies them: an exclusive lower limit is itself out.
        const int lo = f.minExclusive ? static_cast<int>(std::floor(f.min)) + 1
                                      : static_cast<int>(std::ceil(f.min));
        const int hi = static_cast<int>(std::floor(f.max));
        if (lo <= hi) i = std::clamp(i, lo, hi);
      }
      return Store(addr, i);
    }
    case FieldKind::Enum: {
      const int* v = std::get_if<int>(&value);
      if (!v || *v < 0) return false;
      if (!f.enumNames.empty() && *v >= static_cast<int>(f.enumNames.size())) return false;
      return Store(addr, *v);
    }
    case FieldKind::Float: {
      const float* v = std::get_if<float>(&value);
      if (!v || !std::isfinite(*v)) return false;
      float x = *v;
      if (f.hasRange && f.min <= f.max) {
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

void RunValidate(Behaviour& component) {
  const TypeInfo* t = component.type();
  if (t && t->Has(HookKind::OnValidate))
    t->hooks[static_cast<int>(HookKind::OnValidate)](&component);
}

}  // namespace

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

bool ReadField(Behaviour& component, const FieldInfo& field, FieldValue& out) {
  if (!IsEditableKind(field.kind) || !field.address || !OwnsField(component.type(), field))
    return false;
  return ReadValue(field.kind, field.address(&component), out);
}

bool ReadListElement(Behaviour& component, const FieldInfo& field, size_t index, FieldValue& out) {
  if (field.kind != FieldKind::List || !IsEditableKind(field.elemKind) || !field.address ||
      !field.listSize || !field.listAt || !OwnsField(component.type(), field))
    return false;
  void* list = field.address(&component);
  if (index >= field.listSize(list)) return false;
  return ReadValue(field.elemKind, field.listAt(list, index), out);
}

bool EditField(Behaviour& component, const FieldInfo& field, const FieldValue& value) {
  if (field.hidden || !IsEditableKind(field.kind) || !field.address ||
      !OwnsField(component.type(), field))
    return false;
  if (!WriteValue(field.kind, field, field.address(&component), value)) return false;
  RunValidate(component);
  return true;
}

bool EditListElement(Behaviour& component, const FieldInfo& field, size_t index,
                     const FieldValue& value) {
  if (field.hidden || field.kind != FieldKind::List || !IsEditableKind(field.elemKind) ||
      !field.address || !field.listSize || !field.listAt || !OwnsField(component.type(), field))
    return false;
  void* list = field.address(&component);
  if (index >= field.listSize(list)) return false;
  if (!WriteValue(field.elemKind, field, field.listAt(list, index), value)) return false;
  RunValidate(component);
  return true;
}

bool InvokeEditorButton(Behaviour& component, const MethodInfo& method) {
  if (!method.editorButton || method.arg != ArgKind::None || !method.invoke) return false;
  method.invoke(&component, MethodArg{});
  return true;
}

std::vector<const MethodInfo*> EditorButtons(const TypeInfo& type) {
  std::vector<const MethodInfo*> out;
  for (const TypeInfo* t = &type; t; t = t->base)
    for (const MethodInfo& m : t->methods)
      if (m.editorButton) out.push_back(&m);
  return out;
}

std::vector<const FieldInfo*> InspectorFields(const TypeInfo& type) {
  std::vector<const TypeInfo*> chain;
  for (const TypeInfo* t = &type; t; t = t->base) chain.push_back(t);
  std::vector<const FieldInfo*> out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (const FieldInfo& f : (*it)->fields)
      if (!f.hidden) out.push_back(&f);
  return out;
}

}  // namespace fb

#pragma once
// The field table of a scene system's settings (the "navmesh" and "physics" blocks of a scene
// file): declared like a component's fields, read by the scene loader with the same value
// types, limits and messages.
//
//   SettingsTable<NavMeshSettings> table;
//   table.Field("cellSize", &NavMeshSettings::cellSize).Range(0.01f, 10);
//
// Plain values only: bool, int, float, string, vectors, colours, enumerations, and lists of them.
#include <functional>
#include <string>
#include <vector>

#include "engine/serial/Registry.h"

namespace fb {

template <class S>
class SettingsTable {
 public:
  template <class F>
  SettingsTable& Field(const char* name, F S::*member) {
    FieldInfo f;
    f.name = name;
    if constexpr (detail::IsVector<F>::value) {
      using E = typename detail::IsVector<F>::Elem;
      static_assert(!detail::IsRef<E>::value && !detail::IsEvent<E>,
                    "settings hold plain values only");
      f.kind = FieldKind::List;
      detail::KindOf<E>(f, f.elemKind);
      f.listSize = [](const void* v) { return static_cast<const F*>(v)->size(); };
      f.listResize = [](void* v, size_t n) { static_cast<F*>(v)->resize(n); };
      f.listAt = [](void* v, size_t i) -> void* { return &(*static_cast<F*>(v))[i]; };
    } else {
      static_assert(!detail::IsRef<F>::value && !detail::IsEvent<F>,
                    "settings hold plain values only");
      detail::KindOf<F>(f, f.kind);
    }
    _fields.push_back(std::move(f));
    _at.push_back([member](S& s) -> void* { return &(s.*member); });
    return *this;
  }
  SettingsTable& Range(float min, float max) {
    _fields.back().hasRange = true;
    _fields.back().min = min;
    _fields.back().max = max;
    return *this;
  }
  SettingsTable& ExclusiveMin() {
    _fields.back().minExclusive = true;
    return *this;
  }
  SettingsTable& Tooltip(std::string text) {
    _fields.back().tooltip = std::move(text);
    return *this;
  }
  SettingsTable& EnumNames(std::vector<std::string> names) {
    _fields.back().enumNames = std::move(names);
    return *this;
  }

  const std::vector<FieldInfo>& fields() const { return _fields; }
  // The storage of field `i` inside `s`.
  void* At(size_t i, S& s) const { return _at[i](s); }

 private:
  std::vector<FieldInfo> _fields;
  std::vector<std::function<void*(S&)>> _at;
};

}  // namespace fb

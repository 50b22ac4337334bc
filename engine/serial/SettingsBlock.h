#pragma once
// A scene system's settings block as the scene loader parsed it, handed to
// SceneSystem::Configure. Engine code only: it exposes the JSON library's tree.
#include <initializer_list>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/TypeInfo.h"
#include "engine/serial/SettingsTable.h"

namespace fb {

// Reads one value of a plain field into `addr` exactly as the loader reads a component's
// field: its kind, its limits, its enumeration names. False with `error` = "path: reason".
bool ReadPlainField(const FieldInfo& f, void* addr, const nlohmann::json& value,
                    const std::string& path, std::string& error);

class SettingsBlock {
 public:
  // `value` is the block ({} when the scene file has none); `system` names it in messages
  // ("physics setting").
  SettingsBlock(const nlohmann::json& value, std::string system)
      : _value(value), _system(std::move(system)) {}

  const nlohmann::json& value() const { return _value; }
  // The member `key` of the block, or null.
  const nlohmann::json* Find(const char* key) const {
    auto it = _value.find(key);
    return it == _value.end() ? nullptr : &*it;
  }

  // Reads every key of the block that `table` declares into `out`. Keys in `ownKeys` are left to
  // the caller; any other key is refused. On a fault `out` is untouched and `error` names the
  // key (and the element) and the reason.
  template <class S>
  bool Read(const SettingsTable<S>& table, S& out, std::string& error,
            std::initializer_list<const char*> ownKeys = {}) const {
    if (!_value.is_object()) {
      error = "must be an object";
      return false;
    }
    S read = out;
    for (auto& [key, v] : _value.items()) {
      bool own = false;
      for (const char* k : ownKeys) own = own || key == k;
      if (own) continue;
      size_t i = 0;
      while (i < table.fields().size() && table.fields()[i].name != key) ++i;
      if (i == table.fields().size()) {
        error = key + ": unknown " + _system + " (known: " + Known(table, ownKeys) + ")";
        return false;
      }
      if (!ReadPlainField(table.fields()[i], table.At(i, read), v, key, error)) return false;
    }
    out = read;
    return true;
  }

 private:
  template <class S>
  static std::string Known(const SettingsTable<S>& table,
                           std::initializer_list<const char*> ownKeys) {
    std::string known;
    for (const FieldInfo& f : table.fields()) known += (known.empty() ? "" : ", ") + f.name;
    for (const char* k : ownKeys) known += (known.empty() ? "" : ", ") + std::string(k);
    return known;
  }

  const nlohmann::json& _value;
  std::string _system;
};

}  // namespace fb

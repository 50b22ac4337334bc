#pragma once
// TypeInfo: what the engine knows about a component type.
//
// Lifecycle hooks are found at compile time: a component type that declares a public
// `void Awake()` (or Start, Update, ...) gets it called; nothing is virtual. The field table and
// the method table are filled by registration (engine/serial/Registry.h) and drive scene loading,
// Instantiate's copies, scene-event wiring and the inspector.
#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace fb {

class Behaviour;
class Object;
struct TypeInfo;

enum class HookKind {
  Awake,
  OnEnable,
  Start,
  Update,
  LateUpdate,
  FixedUpdate,
  OnDisable,
  OnDestroy,
  OnValidate,
  Count
};

enum class FieldKind {
  Bool,
  Int,
  Float,
  String,
  Vec2,
  Vec3,
  Color,
  Enum,
  ObjectRef,
  ComponentRef,
  Event,
  List
};

// A field of a component as the scene file, Instantiate and the inspector see it.
struct FieldInfo {
  std::string name;
  FieldKind kind = FieldKind::Float;
  FieldKind elemKind = FieldKind::Float;     // for List
  const TypeInfo* refType = nullptr;         // for ComponentRef (or a List of them)
  std::vector<std::string> enumNames;        // for Enum (or a List of them): value i is names[i]
  std::function<void*(Behaviour*)> address;  // the field inside a component
  // List operations (List only): element count, resize, element address.
  size_t (*listSize)(const void*) = nullptr;
  void (*listResize)(void*, size_t) = nullptr;
  void* (*listAt)(void*, size_t) = nullptr;
  // Plain value copy of the field, from one component to another of the same type.
  void (*copy)(void* dst, const void* src) = nullptr;
  // Limits of a number (or of each number in a list of them): the scene loader refuses a value
  // outside them and the inspector keeps its edits inside. `minExclusive`: min itself is out.
  bool hasRange = false;
  bool minExclusive = false;
  float min = 0, max = 0;
  // Editor metadata.
  std::string tooltip;
  std::string header;
  bool hidden = false;
};

// An argument of a method invoked from a scene event or an editor button.
using MethodArg = std::variant<std::monostate, bool, int, float, std::string>;

enum class ArgKind { None, Bool, Int, Float, String };

struct MethodInfo {
  std::string name;
  ArgKind arg = ArgKind::None;
  std::function<void(Object*, const MethodArg&)> invoke;
  bool editorButton = false;
  std::string buttonText;
  bool buttonShowInfo = true;  // whether the editor shows the method's info beside its button
};

struct TypeInfo {
  std::string name;
  const TypeInfo* base = nullptr;  // an engine base such as Collider, for GetComponent<Collider>
  Behaviour* (*create)() = nullptr;
  void (*hooks[static_cast<int>(HookKind::Count)])(Behaviour*) = {};
  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;

  bool IsA(const TypeInfo* other) const {
    for (const TypeInfo* t = this; t; t = t->base)
      if (t == other) return true;
    return false;
  }
  bool Has(HookKind k) const { return hooks[static_cast<int>(k)] != nullptr; }
  const FieldInfo* FindField(const std::string& n) const;
  const MethodInfo* FindMethod(const std::string& n) const;  // searches bases too
};

namespace detail {
template <class T>
TypeInfo MakeTypeInfo() {
  TypeInfo t;
  if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
    t.create = []() -> Behaviour* { return new T(); };
#define FB_HOOK(H)                          \
  if constexpr (requires(T & c) { c.H(); }) \
  t.hooks[static_cast<int>(HookKind::H)] = [](Behaviour* b) { static_cast<T*>(b)->H(); }
  FB_HOOK(Awake);
  FB_HOOK(OnEnable);
  FB_HOOK(Start);
  FB_HOOK(Update);
  FB_HOOK(LateUpdate);
  FB_HOOK(FixedUpdate);
  FB_HOOK(OnDisable);
  FB_HOOK(OnDestroy);
  FB_HOOK(OnValidate);
#undef FB_HOOK
  return t;
}
}  // namespace detail

// The one TypeInfo of T. Hooks and the factory are known without registration; the name, base,
// fields and methods come from Register<T> (engine/serial/Registry.h).
template <class T>
TypeInfo& TypeOf() {
  static TypeInfo info = detail::MakeTypeInfo<T>();
  return info;
}

}  // namespace fb

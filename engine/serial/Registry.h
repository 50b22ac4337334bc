#pragma once
// The registry of component types and their field tables.
//
//   Register<Character>("Character")
//       .Field("moveSpeed", &Character::moveSpeed).Range(0, 10).Tooltip("Running speed, units/s")
//       .Field("animator", &Character::animator)
//       .Method("StopMove", &Character::StopMove);
//
// A field's default is whatever the type's constructor leaves in it. Supported field types: bool,
// int, float, std::string, glm::vec2/vec3/vec4 (a vec4 is a colour), enumerations (with
// EnumNames), Ref<GameObject>, Ref<Component>, SceneEvent<...>, and std::vector of any of these
// but events. Registration happens once at start-up (RegisterEngineTypes, RegisterGameTypes).
#include <string>
#include <type_traits>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/TypeInfo.h"
#include "engine/event/SceneEvent.h"

namespace fb {

class ComponentRegistry {
 public:
  static void Add(TypeInfo& type);
  static const TypeInfo* Find(const std::string& name);
  static const std::vector<TypeInfo*>& All();
  // Methods of GameObject itself that scene events may call ("GameObject.SetActive").
  static const MethodInfo* FindObjectMethod(const std::string& name);
};

namespace detail {
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {
  using Elem = T;
};
template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
  using Target = T;
};

template <class F>
constexpr bool IsEvent = std::is_base_of_v<SceneEventBase, F>;

template <class F>
void KindOf(FieldInfo& f, FieldKind& kind) {
  if constexpr (std::is_same_v<F, bool>)
    kind = FieldKind::Bool;
  else if constexpr (std::is_enum_v<F>)
    kind = FieldKind::Enum;
  else if constexpr (std::is_same_v<F, int>)
    kind = FieldKind::Int;
  else if constexpr (std::is_same_v<F, float>)
    kind = FieldKind::Float;
  else if constexpr (std::is_same_v<F, std::string>)
    kind = FieldKind::String;
  else if constexpr (std::is_same_v<F, glm::vec2>)
    kind = FieldKind::Vec2;
  else if constexpr (std::is_same_v<F, glm::vec3>)
    kind = FieldKind::Vec3;
  else if constexpr (std::is_same_v<F, glm::vec4>)
    kind = FieldKind::Color;
  else if constexpr (IsEvent<F>)
    kind = FieldKind::Event;
  else if constexpr (IsRef<F>::value) {
    using Target = typename IsRef<F>::Target;
    if constexpr (std::is_same_v<Target, GameObject>)
      kind = FieldKind::ObjectRef;
    else {
      kind = FieldKind::ComponentRef;
      f.refType = &TypeOf<Target>();
    }
  } else {
    static_assert(sizeof(F) == 0, "unsupported field type");
  }
}
}  // namespace detail

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& t) : _t(t) {}

  template <class F>
  TypeBuilder& Field(const char* name, F T::*member) {
    FieldInfo f;
    f.name = name;
    if constexpr (std::is_base_of_v<SceneEventBase, F>) {
      f.address = [member](Behaviour* b) -> void* {
        return static_cast<SceneEventBase*>(&(static_cast<T*>(b)->*member));
      };
    } else {
      f.address = [member](Behaviour* b) -> void* { return &(static_cast<T*>(b)->*member); };
      f.copy = [](void* dst, const void* src) {
        *static_cast<F*>(dst) = *static_cast<const F*>(src);
      };
    }
    if constexpr (detail::IsVector<F>::value) {
      using E = typename detail::IsVector<F>::Elem;
      f.kind = FieldKind::List;
      detail::KindOf<E>(f, f.elemKind);
      f.listSize = [](const void* v) { return static_cast<const F*>(v)->size(); };
      f.listResize = [](void* v, size_t n) { static_cast<F*>(v)->resize(n); };
      f.listAt = [](void* v, size_t i) -> void* { return &(*static_cast<F*>(v))[i]; };
    } else {
      detail::KindOf<F>(f, f.kind);
      if constexpr (std::is_base_of_v<SceneEventBase, F>) {
        // Copies of wired handlers go through the event's own copy.
        f.copy = [](void* dst, const void* src) {
          static_cast<SceneEventBase*>(dst)->persistent =
              static_cast<const SceneEventBase*>(src)->persistent;
        };
      }
    }
    _t.fields.push_back(std::move(f));
    return *this;
  }

  // Limits of the field declared last, inclusive: the loader refuses a scene value outside
  // them, the inspector keeps edits inside. ExclusiveMin makes the lower limit itself refused.
  TypeBuilder& Range(float min, float max) {
    _t.fields.back().hasRange = true;
    _t.fields.back().min = min;
    _t.fields.back().max = max;
    return *this;
  }
  TypeBuilder& ExclusiveMin() {
    _t.fields.back().minExclusive = true;
    return *this;
  }
  // Editor metadata for the field declared last.
  TypeBuilder& Tooltip(std::string text) {
    _t.fields.back().tooltip = std::move(text);
    return *this;
  }
  TypeBuilder& Header(std::string text) {
    _t.fields.back().header = std::move(text);
    return *this;
  }
  TypeBuilder& Hidden() {
    _t.fields.back().hidden = true;
    return *this;
  }
  TypeBuilder& EnumNames(std::vector<std::string> names) {
    _t.fields.back().enumNames = std::move(names);
    return *this;
  }

  // A method scene events and editor buttons may call: no argument, or one bool, int, float or
  // string.
  TypeBuilder& Method(const char* name, void (T::*fn)()) {
    return AddMethod(name, ArgKind::None,
                     [fn](Object* o, const MethodArg&) { (static_cast<T*>(o)->*fn)(); });
  }
  TypeBuilder& Method(const char* name, void (T::*fn)(bool)) {
    return AddMethod(name, ArgKind::Bool, [fn](Object* o, const MethodArg& a) {
      (static_cast<T*>(o)->*fn)(std::get<bool>(a));
    });
  }
  TypeBuilder& Method(const char* name, void (T::*fn)(int)) {
    return AddMethod(name, ArgKind::Int, [fn](Object* o, const MethodArg& a) {
      (static_cast<T*>(o)->*fn)(std::get<int>(a));
    });
  }
  TypeBuilder& Method(const char* name, void (T::*fn)(float)) {
    return AddMethod(name, ArgKind::Float, [fn](Object* o, const MethodArg& a) {
      (static_cast<T*>(o)->*fn)(std::get<float>(a));
    });
  }
  TypeBuilder& Method(const char* name, void (T::*fn)(const std::string&)) {
    return AddMethod(name, ArgKind::String, [fn](Object* o, const MethodArg& a) {
      (static_cast<T*>(o)->*fn)(std::get<std::string>(a));
    });
  }
  // Marks the method declared last as an editor button, with its label ("" for the method's
  // name) and whether the editor shows the method's info beside it.
  TypeBuilder& EditorButton(std::string text = "", bool showInfo = true) {
    _t.methods.back().editorButton = true;
    _t.methods.back().buttonText = std::move(text);
    _t.methods.back().buttonShowInfo = showInfo;
    return *this;
  }

  // Declares T as derived from the registered engine base B (GetComponent<B> finds T).
  template <class B>
  TypeBuilder& Base() {
    _t.base = &TypeOf<B>();
    return *this;
  }

 private:
  TypeBuilder& AddMethod(const char* name, ArgKind arg,
                         std::function<void(Object*, const MethodArg&)> fn) {
    MethodInfo m;
    m.name = name;
    m.arg = arg;
    m.invoke = std::move(fn);
    _t.methods.push_back(std::move(m));
    return *this;
  }
  TypeInfo& _t;
};

// Registers T under `name` (once; registering again returns the same table, refilled).
template <class T>
TypeBuilder<T> Register(const char* name) {
  TypeInfo& t = TypeOf<T>();
  t.name = name;
  t.fields.clear();
  t.methods.clear();
  ComponentRegistry::Add(t);
  return TypeBuilder<T>(t);
}

}  // namespace fb

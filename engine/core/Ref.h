#pragma once
// Ref<T>: the only kind of reference game code keeps to scene objects and components.
//
//   if (ref)        presence test: false when empty or once the target has been destroyed
//   ref->field      reads the target, also after its destruction (its last values), as long as
//                   the scene that owned it is loaded; asserts on an empty or freed target
//   ref == other    identity of the target
// A Ref never owns its target; copying one costs an increment.
#include <cassert>
#include <cstddef>
#include <type_traits>

#include "engine/core/Object.h"

namespace fb {

class RefBase {
 public:
  RefBase() = default;
  explicit RefBase(const Object* o) : _b(o ? o->refBlock() : nullptr) { RefAcquire(_b); }
  RefBase(const RefBase& o) : _b(o._b) { RefAcquire(_b); }
  RefBase(RefBase&& o) noexcept : _b(o._b) { o._b = nullptr; }
  RefBase& operator=(const RefBase& o) {
    if (_b != o._b) {
      RefAcquire(o._b);
      RefRelease(_b);
      _b = o._b;
    }
    return *this;
  }
  RefBase& operator=(RefBase&& o) noexcept {
    if (this != &o) {
      RefRelease(_b);
      _b = o._b;
      o._b = nullptr;
    }
    return *this;
  }
  ~RefBase() { RefRelease(_b); }

  explicit operator bool() const { return _b && _b->alive; }
  // The target while its storage lives (destroyed or not), else null.
  Object* object() const { return _b ? _b->target : nullptr; }
  // True when the Ref was never set (or was reset); a destroyed target is not empty.
  bool IsEmpty() const { return _b == nullptr; }
  void Reset() {
    RefRelease(_b);
    _b = nullptr;
  }
  void Set(const Object* o) { *this = RefBase(o); }

  friend bool operator==(const RefBase& a, const RefBase& b) { return a._b == b._b; }
  friend bool operator==(const RefBase& a, std::nullptr_t) { return !a; }

 protected:
  RefBlock* _b = nullptr;
};

template <class T>
class Ref : public RefBase {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(const T* p) : RefBase(ToObject(p)) {}
  template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
  Ref(const Ref<U>& o) : RefBase(o) {}

  T* get() const { return static_cast<T*>(object()); }
  T* operator->() const {
    T* p = get();
    assert(p && "Ref: target is empty or its scene was unloaded");
    return p;
  }
  T& operator*() const { return *operator->(); }

  // Ref == Ref (of any two types) is RefBase's: one candidate, so Ref<Base> == Ref<Derived>
  // is not ambiguous.
  friend bool operator==(const Ref& a, const T* b) { return a.object() == ToObject(b); }
  friend bool operator==(const Ref& a, std::nullptr_t) { return !a; }

 private:
  static const Object* ToObject(const T* p) { return p; }
};

}  // namespace fb

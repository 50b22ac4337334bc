#pragma once
// Event<Args...>: a callback list.
//
// Handlers run synchronously in the order they were added. They are added and removed by value:
// a (object, member function) pair or a free function compares equal to itself, so removing
// what was added removes exactly that one (the last added copy first). Invoking runs a snapshot
// of the list: a handler added or removed during an invoke does not change that invoke.
// Invoking an empty list does nothing. Lambdas are added with a key of the caller's choosing
// (any pointer) and removed by that key.
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace fb {

template <class... Args>
class Event {
 public:
  // A bound member function.
  template <class C>
  void Add(C* obj, void (C::*fn)(Args...)) {
    _handlers.push_back({MakeKey(obj, fn), [obj, fn](Args... a) { (obj->*fn)(a...); }});
  }
  template <class C>
  void Remove(C* obj, void (C::*fn)(Args...)) {
    RemoveKey(MakeKey(obj, fn));
  }
  // A free function.
  void Add(void (*fn)(Args...)) { _handlers.push_back({MakeKey(nullptr, fn), fn}); }
  void Remove(void (*fn)(Args...)) { RemoveKey(MakeKey(nullptr, fn)); }
  // Any callable, identified by `key` for removal.
  void Add(const void* key, std::function<void(Args...)> fn) {
    _handlers.push_back({MakeKey(key, nullptr), std::move(fn)});
  }
  void Remove(const void* key) { RemoveKey(MakeKey(key, nullptr)); }

  void Invoke(Args... args) const {
    if (_handlers.empty()) return;
    auto snapshot = _handlers;
    for (auto& h : snapshot) h.fn(args...);
  }

  bool empty() const { return _handlers.empty(); }
  size_t size() const { return _handlers.size(); }
  void Clear() { _handlers.clear(); }

 private:
  struct Key {
    const void* obj = nullptr;
    unsigned char fn[2 * sizeof(void*)] = {};
    bool operator==(const Key& o) const {
      return obj == o.obj && std::memcmp(fn, o.fn, sizeof fn) == 0;
    }
  };
  struct Handler {
    Key key;
    std::function<void(Args...)> fn;
  };
  template <class F>
  static Key MakeKey(const void* obj, F fn) {
    static_assert(sizeof(F) <= sizeof(Key::fn), "member pointer larger than expected");
    Key k;
    k.obj = obj;
    std::memcpy(k.fn, &fn, sizeof(F));
    return k;
  }
  static Key MakeKey(const void* obj, std::nullptr_t) {
    Key k;
    k.obj = obj;
    return k;
  }
  void RemoveKey(const Key& k) {
    for (size_t i = _handlers.size(); i-- > 0;)
      if (_handlers[i].key == k) {
        _handlers.erase(_handlers.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
  }
  std::vector<Handler> _handlers;
};

}  // namespace fb

#pragma once
// SceneEvent<Args...>: a callback list whose handlers may also be wired in the scene file.
//
// Wired handlers are (target, method, argument) triples, the method taken from the target's
// method table (engine/serial/Registry.h; `GameObject.SetActive` is built in). They run first,
// in file order, each only while its target is present; handlers added by code run after them.
#include <string>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/TypeInfo.h"
#include "engine/event/Event.h"

namespace fb {

struct PersistentCall {
  RefBase target;  // a GameObject or a component
  const MethodInfo* method = nullptr;
  MethodArg arg;
};

class SceneEventBase {
 public:
  std::vector<PersistentCall> persistent;

 protected:
  void InvokePersistent() const;
};

template <class... Args>
class SceneEvent : public SceneEventBase, public Event<Args...> {
 public:
  void Invoke(Args... args) const {
    InvokePersistent();
    Event<Args...>::Invoke(args...);
  }
  bool empty() const { return persistent.empty() && Event<Args...>::empty(); }
};

}  // namespace fb

#include "engine/event/SceneEvent.h"

#include <unordered_map>

namespace fb {

void SceneEventBase::InvokePersistent() const {
  if (persistent.empty()) return;
  auto snapshot = persistent;
  for (const PersistentCall& c : snapshot)
    if (c.target && c.method) c.method->invoke(c.target.object(), c.arg);
}

// Used by Instantiate: wired targets inside the copied tree point into the copy.
void RemapEventTargets(void* eventField, const std::unordered_map<const Object*, Object*>& map) {
  auto* ev = static_cast<SceneEventBase*>(eventField);
  for (PersistentCall& c : ev->persistent) {
    auto it = map.find(c.target.object());
    if (it != map.end()) c.target.Set(it->second);
  }
}

}  // namespace fb

#include "engine/core/Behaviour.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/internal/SceneAccess.h"
#include "engine/seq/Sequence.h"

namespace fb {

Scene* Behaviour::scene() const { return _gameObject->scene(); }

const std::string& Behaviour::GetName() const { return _gameObject->name(); }
const char* Behaviour::TypeName() const {
  return _type && !_type->name.empty() ? _type->name.c_str() : "Component";
}

bool Behaviour::isActiveAndEnabled() const { return _enabled && _gameObject->activeInHierarchy(); }

void Behaviour::SetEnabled(bool on) {
  if (_enabled == on) return;
  _enabled = on;
  if (_destroyQueued || !_gameObject->activeInHierarchy()) return;
  if (on)
    SceneAccess::WakeComponent(*scene(), *this);
  else
    SceneAccess::DisableComponent(*scene(), *this);
}

void Behaviour::StartSequence(Sequence&& sequence) {
  if (sequence.done()) return;
  if (!_gameObject->activeInHierarchy()) return;  // an inactive owner ends it at once
  SceneAccess::AddSequence(*scene(), *this, sequence.Release());
}

void Behaviour::StopAllSequences() { SceneAccess::StopSequences(*scene(), *this); }

}  // namespace fb

#include "engine/core/GameObject.h"

#include "engine/core/Scene.h"
#include "engine/core/internal/SceneAccess.h"

namespace fb {

GameObject::GameObject(Scene* scene, std::string name)
    : _scene(scene), _name(std::move(name)), _transform(this) {}

GameObject::~GameObject() = default;

void GameObject::SetActive(bool on) {
  if (_activeSelf == on) return;
  _activeSelf = on;
  if (_isTemplate || _destroyQueued || !_scene->live()) return;
  Transform* p = _transform.parent();
  bool parentActive = p ? p->gameObject()->activeInHierarchy() : !_isTemplate;
  std::vector<GameObject*> changed;
  RefreshActive(parentActive, changed);
  if (changed.empty()) return;
  if (on)
    SceneAccess::OnActivated(*_scene, changed);
  else
    SceneAccess::OnDeactivated(*_scene, changed);
}

void GameObject::RefreshActive(bool parentActive, std::vector<GameObject*>& changed) {
  bool now = parentActive && _activeSelf && !_isTemplate;
  if (now != _activeInHierarchy) {
    _activeInHierarchy = now;
    changed.push_back(this);
  }
  for (Transform* c : _transform.children()) c->gameObject()->RefreshActive(now, changed);
}

Behaviour* GameObject::AddComponent(const TypeInfo& type) {
  Behaviour* b = SceneAccess::NewComponent(*_scene, *this, type);
  if (b && _activeInHierarchy) SceneAccess::WakeComponent(*_scene, *b);
  return b;
}

Behaviour* GameObject::FindInChildren(const TypeInfo* type, bool includeInactive) const {
  for (Behaviour* c : _componentsView)
    if (c->type()->IsA(type) && !c->_destroyQueued) return c;
  for (Transform* t : _transform.children()) {
    GameObject* child = t->gameObject();
    if (!includeInactive && !child->activeInHierarchy()) continue;
    if (Behaviour* b = child->FindInChildren(type, includeInactive)) return b;
  }
  return nullptr;
}

void GameObject::CollectInChildren(const TypeInfo* type, bool includeInactive,
                                   std::vector<Behaviour*>& out) const {
  for (Behaviour* c : _componentsView)
    if (c->type()->IsA(type) && !c->_destroyQueued) out.push_back(c);
  for (Transform* t : _transform.children()) {
    GameObject* child = t->gameObject();
    if (!includeInactive && !child->activeInHierarchy()) continue;
    child->CollectInChildren(type, includeInactive, out);
  }
}

}  // namespace fb

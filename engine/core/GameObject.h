#pragma once
// GameObject: a named node of the scene with an active flag, a Transform and components.
//
// activeSelf is the object's own flag; activeInHierarchy is true when it and all its parents
// are active (templates never are). Switching an object on wakes its components (Awake once,
// then OnEnable) and queues their Start for the next Start phase; switching it off calls
// OnDisable and ends the timed sequences of its components. See engine/runtime/SceneManager.h for
// when each hook runs within a frame.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"

namespace fb {

class Scene;

class GameObject : public Object {
 public:
  GameObject(Scene* scene, std::string name);
  ~GameObject() override;

  const std::string& name() const { return _name; }
  void SetName(std::string n) { _name = std::move(n); }
  const std::string& GetName() const override { return _name; }
  const char* TypeName() const override { return "GameObject"; }

  bool activeSelf() const { return _activeSelf; }
  bool activeInHierarchy() const { return _activeInHierarchy; }
  void SetActive(bool on);

  int layer() const { return _layer; }
  void SetLayer(int layer) {
    if (layer != _layer) ++_layerChanges;
    _layer = layer;
  }
  const std::string& tag() const { return _tag; }
  void SetTag(std::string t) { _tag = std::move(t); }
  bool isTemplate() const { return _isTemplate; }

  Transform& transform() { return _transform; }
  const Transform& transform() const { return _transform; }
  Scene* scene() const { return _scene; }

  // Components in the order they were added.
  const std::vector<Behaviour*>& components() const { return _componentsView; }

  // Adds a component. On an active object it wakes at once (Awake, OnEnable).
  template <class T>
  T* AddComponent() {
    return static_cast<T*>(AddComponent(TypeOf<T>()));
  }
  Behaviour* AddComponent(const TypeInfo& type);

  // The first component of type T (or derived from T) on this object.
  template <class T>
  T* GetComponent() const {
    const TypeInfo* t = &TypeOf<T>();
    for (Behaviour* c : _componentsView)
      if (c->type()->IsA(t) && !c->_destroyQueued) return static_cast<T*>(c);
    return nullptr;
  }
  template <class T>
  void GetComponents(std::vector<T*>& out) const {
    const TypeInfo* t = &TypeOf<T>();
    for (Behaviour* c : _componentsView)
      if (c->type()->IsA(t) && !c->_destroyQueued) out.push_back(static_cast<T*>(c));
  }
  // Depth first, this object before its children, children in order. Inactive objects are
  // searched only with includeInactive (this object itself is always searched).
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    return static_cast<T*>(FindInChildren(&TypeOf<T>(), includeInactive));
  }
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
    std::vector<Behaviour*> all;
    CollectInChildren(&TypeOf<T>(), includeInactive, all);
    for (Behaviour* b : all) out.push_back(static_cast<T*>(b));
  }
  Behaviour* FindInChildren(const TypeInfo* type, bool includeInactive) const;
  void CollectInChildren(const TypeInfo* type, bool includeInactive,
                         std::vector<Behaviour*>& out) const;

 private:
  friend class Scene;
  friend class Behaviour;
  friend class ChangeCounters;  // layerChanges (engine/core/internal/ChangeCounters.h)
  static uint64_t layerChanges() { return _layerChanges; }
  void RefreshActive(bool parentActive, std::vector<GameObject*>& changed);

  Scene* _scene;
  std::string _name;
  Transform _transform;
  bool _activeSelf = true;
  bool _activeInHierarchy = false;  // set when the object enters the live hierarchy
  bool _isTemplate = false;
  bool _destroyQueued = false;
  int _layer = 0;
  static inline uint64_t _layerChanges = 0;
  std::string _tag;
  std::vector<std::unique_ptr<Behaviour>> _components;
  std::vector<Behaviour*> _componentsView;
};

template <class T>
T* Behaviour::GetComponent() const {
  return _gameObject->GetComponent<T>();
}
template <class T>
T* Behaviour::GetComponentInChildren(bool includeInactive) const {
  return _gameObject->GetComponentInChildren<T>(includeInactive);
}

}  // namespace fb

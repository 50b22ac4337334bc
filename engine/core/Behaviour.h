#pragma once
// Behaviour: the engine's base of every component, engine services and game components alike.
//
// A component belongs to one GameObject for its whole life. The hooks a type declares (Awake,
// OnEnable, Start, Update, LateUpdate, FixedUpdate, OnDisable, OnDestroy, OnValidate) are called
// by the scene at the points documented in engine/runtime/SceneManager.h; nothing here is virtual.
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/TypeInfo.h"

namespace fb {

class GameObject;
class Transform;
class Scene;
class Sequence;

class Behaviour : public Object {
 public:
  Behaviour() = default;

  GameObject* gameObject() const { return _gameObject; }
  // Inline (the object's own transform, kept beside it): the game reads poses all frame long.
  Transform& transform() const { return *_transform; }
  Scene* scene() const;

  // The component's own switch. Turning it off calls OnDisable (when it was running), turning it
  // on calls OnEnable (when its object is active in the hierarchy). Its timed sequences go on
  // either way; only deactivating the object or destroying the component ends them.
  bool enabled() const { return _enabled; }
  void SetEnabled(bool on);
  // Enabled and its object active in the hierarchy: the state in which hooks run.
  bool isActiveAndEnabled() const;

  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;

  // Starts a timed sequence owned by this component. Its first step has already run when the
  // sequence object reaches this call (sequences start eagerly); later steps run after their
  // waits, until the sequence ends or this component is destroyed or its object deactivated.
  void StartSequence(Sequence&& sequence);
  // Ends every sequence of this component (safe from inside one of them: that one runs on to
  // its next wait and ends there).
  void StopAllSequences();

  const TypeInfo* type() const { return _type; }
  const std::string& GetName() const override;
  const char* TypeName() const override;
  bool started() const { return _started; }

 private:
  friend class GameObject;
  friend class Scene;
  GameObject* _gameObject = nullptr;
  Transform* _transform = nullptr;  // _gameObject's
  const TypeInfo* _type = nullptr;
  bool _enabled = true;
  bool _awoken = false;
  bool _started = false;
  bool _running = false;  // OnEnable called, OnDisable not yet
  bool _startQueued = false;
  bool _destroyQueued = false;
  uint64_t _order = 0;  // scene order: creation order
};

}  // namespace fb

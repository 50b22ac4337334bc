#pragma once
// SceneAccess: the scene's doors that only the engine opens. The frame loop (SceneManager)
// drives the phases; the loader and Instantiate make objects, components and systems;
// GameObject, Behaviour and Transform report their changes. The header sits in an internal/
// folder, so the game and the app cannot include it (the build's include directories), and
// Scene keeps these private: what they see of a scene is its public part.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Scene.h"

namespace fb {

class SceneAccess {
 public:
  // ---- frame phases, in SceneManager::Frame's order ----
  static void RunStartPhase(Scene& s) { s.RunStartPhase(); }
  static void RunFixedStep(Scene& s, float dt) { s.RunFixedStep(dt); }
  static void RunHook(Scene& s, HookKind kind) { s.RunHook(kind); }
  static void RunSequences(Scene& s) { s.RunSequences(); }
  static void EndOfFrame(Scene& s) { s.EndOfFrame(); }
  // Wakes the objects made by the loader; called once after a successful load.
  static void Activate(Scene& s) { s.Activate(); }
  // Destroys every object with its hooks (OnDisable, OnDestroy) and ends every sequence.
  static void Unload(Scene& s) { s.Unload(); }

  // ---- building a scene (the loader, Instantiate) ----
  // A template is never live itself; Instantiate copies it.
  static GameObject* NewObject(Scene& s, std::string name, Transform* parent, bool isTemplate) {
    return s.NewObject(std::move(name), parent, isTemplate);
  }
  static Behaviour* NewComponent(Scene& s, GameObject& go, const TypeInfo& type) {
    return s.NewComponent(go, type);
  }
  static void AddSystem(Scene& s, std::string key, std::unique_ptr<SceneSystem> system) {
    s.AddSystem(std::move(key), std::move(system));
  }

  // ---- what objects and components report ----
  // On an active object: Awake once, OnEnable if enabled.
  static void WakeComponent(Scene& s, Behaviour& b) { s.WakeComponent(b); }
  // OnDisable if running; its sequences go on.
  static void DisableComponent(Scene& s, Behaviour& b) { s.DisableComponent(b); }
  static void OnActivated(Scene& s, const std::vector<GameObject*>& objects) {
    s.OnActivated(objects);
  }
  static void OnDeactivated(Scene& s, const std::vector<GameObject*>& objects) {
    s.OnDeactivated(objects);
  }
  static void ReparentObject(Scene& s, GameObject& go, Transform* parent) {
    s.ReparentObject(go, parent);
  }
  static void AddSequence(Scene& s, Behaviour& owner, coro::coroutine_handle<> handle) {
    s.AddSequence(owner, handle);
  }
  static void StopSequences(Scene& s, Behaviour& owner) { s.StopSequences(owner); }
};

}  // namespace fb

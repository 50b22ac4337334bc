#pragma once
// Scene: owns every game object of one loaded map and runs their hooks.
//
// Objects are created by the scene loader (engine/serial), by CreateGameObject and by
// Instantiate; they are destroyed only at the end of a frame (Destroy queues). Destroyed objects
// keep their storage until the scene itself is freed, so Refs read their last values.
// Engine services that live per scene (physics world, navigation mesh) are SceneSystems, made
// anew for every scene from the registered factories.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/compat/StdCompat.h"
#include "engine/core/GameObject.h"

namespace fb {

class Scene;

// A per-scene engine service. Its settings block comes from the scene file's top level, under
// the key it was registered with.
class SettingsBlock;  // engine/serial/SettingsBlock.h

class SceneSystem {
 public:
  virtual ~SceneSystem() = default;
  // The layer names the scene file knows ("Default", "IgnoreRaycast" and its "layers" block),
  // handed over just before Configure so that settings may name layers.
  virtual void SetLayerNames(const std::map<std::string, int>& names) { (void)names; }
  // Reads this system's settings block as the loader parsed it (empty when the file has none),
  // usually through a SettingsTable. Returns false with a reason to reject the scene before any
  // object exists.
  virtual bool Configure(const SettingsBlock& settings, std::string& error) {
    (void)settings, (void)error;
    return true;
  }
  // All objects exist and none has woken yet.
  virtual void OnObjectsCreated(Scene&) {}
  // One fixed step, right after the FixedUpdate hooks.
  virtual void FixedStep(Scene&, float dt) { (void)dt; }
  // After the deferred destruction at the end of every frame.
  virtual void EndOfFrame(Scene&) {}
};

using SceneSystemFactory = std::unique_ptr<SceneSystem> (*)();
// Registers a per-scene service; `settingsKey` names its block in the scene file. Call during
// start-up (RegisterEngineTypes does it for the engine's own services).
void RegisterSceneSystem(const char* settingsKey, SceneSystemFactory factory);
struct SceneSystemRegistration {
  std::string key;
  SceneSystemFactory factory;
};
const std::vector<SceneSystemRegistration>& SceneSystemRegistrations();

class Scene {
 public:
  explicit Scene(std::string name);
  // Frees everything without running hooks; call Unload first for an orderly teardown.
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return _name; }
  // False while the loader builds the scene: nothing wakes until Activate.
  bool live() const { return _live; }

  // A new empty object, active, as a root or under `parent`.
  GameObject* CreateGameObject(std::string name, Transform* parent = nullptr);
  // A deep copy of `original` (a template or any object) with its children, components and
  // field values; references inside the copy that pointed into the original point into the
  // copy. World pose as given; the copy wakes at once when active in the hierarchy.
  GameObject* Instantiate(const GameObject& original, const glm::vec3& position,
                          const glm::quat& rotation, Transform* parent = nullptr);
  // As above, keeping the original's local pose under the new parent.
  GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr);

  // Queues a game object (with its children) or a component for destruction at the end of the
  // frame. Until then it stays present. Destroying twice is harmless.
  void Destroy(Object* object);

  const std::vector<GameObject*>& roots() const { return _roots; }
  const std::vector<GameObject*>& templates() const { return _templates; }
  // First live object (active or not) of that name, in scene order; null when none.
  GameObject* Find(const std::string& name) const;
  // First live component of type T in scene order.
  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const {
    return static_cast<T*>(FindComponent(&TypeOf<T>(), includeInactive));
  }
  Behaviour* FindComponent(const TypeInfo* type, bool includeInactive) const;
  // Every live object, in creation order (templates excluded).
  void ForEachObject(const std::function<void(GameObject&)>& fn) const;

  template <class T>
  T* GetSystem() const {
    // Agents and ray tests ask for their system every frame. A system found is remembered by
    // type (systems are only ever added, so the first of a type stays the first); a miss is
    // not, so a system added later is found then.
    static const char typeTag = 0;
    for (const auto& [tag, sys] : _systemsByType)
      if (tag == &typeTag) return static_cast<T*>(sys);
    for (auto& s : _systems)
      if (auto* t = dynamic_cast<T*>(s.second.get())) {
        _systemsByType.emplace_back(&typeTag, t);
        return t;
      }
    return nullptr;
  }
  SceneSystem* GetSystem(const std::string& key) const;

  // Visit components in a random order within each phase (a debug switch: the game must not
  // depend on the order).
  void SetShuffleOrder(bool on, uint64_t seed);

  // Counts for tests and diagnostics.
  size_t liveObjectCount() const;
  size_t sequenceCount() const { return _sequences.size(); }

 private:
  // The engine's own doors (engine/core/internal/SceneAccess.h): the frame loop, the loader,
  // GameObject, Behaviour and Transform call them; the game and the app cannot.
  friend class SceneAccess;
  // Frame phases, driven by SceneManager::Frame (see the order there).
  void RunStartPhase();
  void RunHook(HookKind kind);
  void RunFixedStep(float dt);
  void RunSequences();
  void EndOfFrame();
  // Wakes the objects made by the loader; called once after a successful load.
  void Activate();
  // Destroys every object with its hooks (OnDisable, OnDestroy) and ends every sequence.
  void Unload();

  // Used by the loader, GameObject, Behaviour and Transform.
  GameObject* NewObject(std::string name, Transform* parent, bool isTemplate);
  Behaviour* NewComponent(GameObject& go, const TypeInfo& type);
  void AddSystem(std::string key, std::unique_ptr<SceneSystem> system);
  void WakeComponent(Behaviour& b);     // on an active object: Awake once, OnEnable if enabled
  void DisableComponent(Behaviour& b);  // OnDisable if running; its sequences go on
  void OnActivated(const std::vector<GameObject*>& objects);
  void OnDeactivated(const std::vector<GameObject*>& objects);
  void ReparentObject(GameObject& go, Transform* parent);
  void AddSequence(Behaviour& owner, coro::coroutine_handle<> handle);
  void StopSequences(Behaviour& owner);

  struct HookEntry {
    Behaviour* b;
    void (*fn)(Behaviour*);
  };
  struct SequenceEntry {
    Behaviour* owner;
    coro::coroutine_handle<> handle;
  };
  GameObject* BuildCopy(const GameObject& original);
  void GoLive(GameObject& root, Transform* parent);
  void Call(Behaviour& b, HookKind k);
  void DestroyNow(GameObject& go);
  void DestroyNow(Behaviour& b, bool withObject);
  void Detach(GameObject& go);
  const std::vector<size_t>& Order(size_t n);

  std::string _name;
  std::vector<std::unique_ptr<GameObject>> _objects;  // every object ever made, destroyed ones too
  std::vector<GameObject*> _roots;
  std::vector<GameObject*> _templates;
  std::vector<HookEntry> _lists[static_cast<int>(HookKind::Count)];
  std::vector<Behaviour*> _startQueue;
  std::vector<Object*> _destroyQueue;
  std::vector<SequenceEntry> _sequences;
  std::vector<std::pair<std::string, std::unique_ptr<SceneSystem>>> _systems;
  mutable std::vector<std::pair<const void*, SceneSystem*>> _systemsByType;  // see GetSystem
  uint64_t _nextOrder = 0;
  bool _unloading = false;
  bool _destroyedSinceCleanup = false;
  bool _live = false;
  bool _shuffle = false;
  uint64_t _shuffleState = 0;
  std::vector<size_t> _order;
  coro::coroutine_handle<> _resuming;  // the sequence RunSequences is inside, if any
  bool _stopResuming = false;          // it was stopped during its own step
};

}  // namespace fb

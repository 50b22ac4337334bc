#pragma once
// SceneManager: the loaded scene and the frame loop.
//
// One frame (Frame), in this order:
//   1. (the caller has polled input for this frame)
//   2. a pending scene load takes effect: every object of the old scene is destroyed
//      (OnDisable, OnDestroy), the new file is loaded and woken (Awake, OnEnable per component,
//      objects in scene order); a load that fails leaves the old scene running and logs why
//   3. Start, once, for every component that is enabled on an active object and has not started;
//      components woken by a Start (instantiated, activated) start in the same phase
//   4. zero or more fixed steps of Time::fixedDeltaTime: FixedUpdate hooks, then the scene
//      systems (the physics world steps, then body poses flow back to transforms)
//   5. Update
//   6. timed sequences whose wait has elapsed resume (engine/seq/Sequence.h)
//   7. LateUpdate
//   8. draw (windowed only: the callback given to Frame; Time::frameDrawn tells the frame's
//      hooks whether it comes)
//   9. end of frame: deferred destruction (OnDisable, then OnDestroy; Refs test absent from now)
// Hooks run only for components that are enabled, on objects active in the hierarchy, and that
// have started. A component added or an object activated during a frame wakes at once and
// gets its first Start at step 3 of the next frame (or of the same frame during step 3);
// its first Update comes after that Start. Within a phase components run in scene order
// (creation order) unless SetShuffleOrder is on.
// Time::time is the clock at the start of the frame; it advances by the frame time after step 9.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Scene.h"
#include "engine/serial/SceneLoader.h"

namespace fb {

class SceneManager {
 public:
  static Scene* active() { return _active.get(); }

  // Where scene names resolve: <dir>/<name>.json. Defaults to the source tree's assets/scenes.
  static void SetSceneDirectory(std::string dir);
  static const std::string& sceneDirectory();
  // A plain name (letters, digits, '_' and '-', at most 64 characters) to its file; false and
  // a reason for anything else (paths, dots, empty).
  static bool ResolveName(const std::string& name, std::string& path, std::string& error);

  // Requests a load of the named scene at the start of the next frame. Refuses (false, with an
  // error in the log) a name that is not plain.
  static bool Load(const std::string& name);
  // Loads now, replacing the active scene, from a plain name or (allowPath) a path to a file
  // ending in .json. A name must lead to a file inside the scene folder once symbolic links are
  // followed. On failure the current scene stays and the error is returned.
  static LoadResult LoadImmediately(const std::string& nameOrPath, bool allowPath = false);
  // Installs an already built scene (tests), waking it.
  static void SetActive(std::unique_ptr<Scene> scene);
  // Unloads the active scene with its hooks (OnDisable, OnDestroy) and frees it.
  static void Unload();

  // One frame of `dt` seconds; `draw` runs between LateUpdate and the end of the frame.
  static void Frame(float dt, const std::function<void()>& draw = nullptr);
  // Resets the clock (Time::time, frame count stay monotonic otherwise).
  static void ResetClock();

  static void SetShuffleOrder(bool on, uint64_t seed);
  static bool pendingLoad() { return !_pending.empty(); }
  // The scene the next frame loads ("" when none is requested).
  static const std::string& pendingScene() { return _pending; }
  // Forgets a requested load that has not happened yet (tests, the runner's teardown).
  static void CancelPendingLoad() { _pending.clear(); }

 private:
  static void Install(std::unique_ptr<Scene> scene);
  static inline std::unique_ptr<Scene> _active;
  static inline std::string _pending;
  static inline double _fixedAccumulator = 0;
  static inline bool _shuffle = false;
  static inline uint64_t _shuffleSeed = 0;
};

// Shortcuts for game code, acting on the active scene.
GameObject* Instantiate(const GameObject& original, const glm::vec3& position,
                        const glm::quat& rotation, Transform* parent = nullptr);
GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr);
template <class T>
T* Instantiate(const T& component, const glm::vec3& position, const glm::quat& rotation,
               Transform* parent = nullptr) {
  return Instantiate(*component.gameObject(), position, rotation, parent)
      ->template GetComponent<T>();
}
template <class T>
T* Instantiate(const T& component, Transform* parent) {
  return Instantiate(*component.gameObject(), parent)->template GetComponent<T>();
}
void Destroy(const RefBase& object);
void Destroy(Object* object);

}  // namespace fb

#pragma once
// Recording components for engine tests.
//
// Recorder writes "<label>.<Hook>" to the shared Journal on every lifecycle hook, so a test can
// assert the exact order in which the engine called it. Its label defaults to the object's name.
// Registered as "Recorder" by fbtest::RegisterAll, with a few fields of every kind the loader
// and Instantiate must handle.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/event/SceneEvent.h"

namespace fbtest {

class Journal {
 public:
  static std::vector<std::string>& entries();
  static void Add(std::string entry);
  static void Clear();
  // Entries that start with `prefix` (e.g. "A." for everything object A did).
  static std::vector<std::string> With(const std::string& prefix);
  // The journal as one line, entries separated by spaces (readable in failure output).
  static std::string Text();
};

class Recorder : public fb::Behaviour {
 public:
  std::string label;
  float value = 0;
  int number = 0;
  glm::vec3 point{0.0f};
  fb::Ref<fb::GameObject> other;
  fb::Ref<Recorder> peer;
  std::vector<fb::Ref<Recorder>> peers;
  fb::SceneEvent<> onPing;

  // Counts over every Recorder since the last ResetCounts.
  static inline int awakeCount = 0;
  static inline int destroyCount = 0;
  static void ResetCounts() { awakeCount = destroyCount = 0; }

  // Positions seen at Awake, for Instantiate tests.
  glm::vec3 awakePosition{0.0f};
  int updates = 0, lateUpdates = 0, fixedUpdates = 0;

  void Awake();
  void OnEnable();
  void Start();
  void Update();
  void LateUpdate();
  void FixedUpdate();
  void OnDisable();
  void OnDestroy();

  // Scene-event targets.
  void Ping();
  void SetValue(float v);
  std::string Label() const;
};

// A component with nothing in it: a second registered type for reference checks.
class Marker : public fb::Behaviour {
 public:
  int tag = 0;
};

// A component whose hooks run whatever the test hands it (set after the scene loads; Awake's
// action is static because Awake runs during the load).
class Scripted : public fb::Behaviour {
 public:
  using Action = std::function<void(Scripted&)>;
  Action onStart, onFixedUpdate, onUpdate, onLateUpdate, onDisable, onDestroy;
  static inline Action onAwake;

  void Awake() {
    if (onAwake) onAwake(*this);
  }
  void Start() { Run(onStart); }
  void FixedUpdate() { Run(onFixedUpdate); }
  void Update() { Run(onUpdate); }
  void LateUpdate() { Run(onLateUpdate); }
  void OnDisable() { Run(onDisable); }
  void OnDestroy() { Run(onDestroy); }

 private:
  void Run(const Action& a) {
    if (a) a(*this);
  }
};

// Registers the test components (called by RegisterAll).
void RegisterTestComponents();

}  // namespace fbtest

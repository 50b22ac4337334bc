#pragma once
// SceneTestContext: a scene under test with a fixed frame time and a captured log.
//
//   SceneTestContext ctx;
//   ctx.LoadText(R"({"objects": [...]})");      // or LoadFixture("engine/nav/fixtures/walled_yard.json")
//   ctx.Step(3);  ctx.Simulate(2.2f);
//   EXPECT_TRUE(ctx.log->Contains("Catch"));
// The shared random generator is seeded (0 unless told) and the clock reset for every context;
// engine and game types are registered. The scene is unloaded (with its hooks) when the context
// goes.
#include <memory>
#include <string>

#include "engine/core/SceneManager.h"
#include "engine/log/Log.h"

namespace fbtest {

// Registers engine and game types (idempotent).
void RegisterAll();

// Path of a file under tests/.
std::string TestPath(const std::string& relative);

class SceneTestContext {
 public:
  explicit SceneTestContext(float dt = 1.0f / 60.0f, int seed = 0);
  ~SceneTestContext();

  // Loads and wakes a scene; fails the current test (and returns false) on a load error.
  bool LoadText(const std::string& json, const std::string& name = "Fixture");
  bool LoadFixture(const std::string& relativePath);
  // Installs an empty live scene for tests that build objects in code.
  fb::Scene& Empty(const std::string& name = "Empty");

  fb::Scene& scene() const { return *fb::SceneManager::active(); }
  fb::GameObject* Find(const std::string& name) const { return scene().Find(name); }
  template <class T> T* Get(const std::string& objectName) const {
    fb::GameObject* go = Find(objectName);
    return go ? go->GetComponent<T>() : nullptr;
  }

  void Step(int frames = 1);
  void Simulate(float seconds);  // whole frames until at least `seconds` have passed
  float dt() const { return _dt; }
  void SetDt(float dt) { _dt = dt; }

  std::shared_ptr<fb::MemorySink> log;

 private:
  float _dt;
};

}  // namespace fbtest

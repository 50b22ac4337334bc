#pragma once
// SceneTestContext: a scene under test with a fixed frame time and a captured log.
//
//   SceneTestContext ctx;
//   ctx.LoadText(R"({"objects": [...]})");      // or
//   LoadFixture("engine/nav/fixtures/walled_yard.json") ctx.Step(3);  ctx.Simulate(2.2f);
//   EXPECT_TRUE(ctx.log->Contains("Catch"));
// Every context resets the engine's statics (ResetEngineStatics) and registers the types: the
// engine's and the test components here; the game's too in test programs that link the game's
// support (tests/support/game). The scene is unloaded (with its hooks) when the context goes.
#include <memory>
#include <string>

#include "engine/log/Log.h"
#include "engine/runtime/SceneManager.h"

namespace fbtest {

// Registers the engine's types, every registration added with AddRegistration, and the test
// components (idempotent: each runs once per program).
void RegisterAll();

// Adds a registration for RegisterAll to run after the engine's (the game's support adds the
// game's types). Call before the first context, from a static initialiser.
bool AddRegistration(void (*registerTypes)());

// The one reset point for the engine's statics between tests: no scene and no pending load, the
// clock at 0, scene order, the shared generator seeded with `seed`, no log sinks and the info
// level.
void ResetEngineStatics(int seed = 0);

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
  // A template in the active scene (never live itself, as the loader makes one from a file's
  // "templates"), for tests that build in code what Instantiate copies.
  fb::GameObject* AddTemplate(const std::string& name);

  fb::Scene& scene() const { return *fb::SceneManager::active(); }
  fb::GameObject* Find(const std::string& name) const { return scene().Find(name); }
  template <class T>
  T* Get(const std::string& objectName) const {
    fb::GameObject* go = Find(objectName);
    return go ? go->GetComponent<T>() : nullptr;
  }

  void Step(int frames = 1);
  void Simulate(float seconds);  // whole frames until at least `seconds` have passed
  float dt() const { return _dt; }
  void SetDt(float dt) { _dt = dt; }
  // Whether Step and Simulate run their frames as drawn ones (with an empty draw), as the
  // window does; off by default, as headless.
  void SetDrawn(bool drawn) { _drawn = drawn; }

  std::shared_ptr<fb::MemorySink> log;

 private:
  float _dt;
  bool _drawn = false;
};

}  // namespace fbtest

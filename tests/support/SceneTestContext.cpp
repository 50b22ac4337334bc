#include "tests/support/SceneTestContext.h"

#include "engine/camera/Camera.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/core/internal/SceneAccess.h"
#include "engine/random/Random.h"
#include "engine/time/Time.h"
#include "tests/support/Recorder.h"

namespace fbtest {

namespace {
std::vector<void (*)()>& Registrations() {
  static std::vector<void (*)()> fns;
  return fns;
}
}  // namespace

bool AddRegistration(void (*registerTypes)()) {
  Registrations().push_back(registerTypes);
  return true;
}

void RegisterAll() {
  static bool done = false;
  if (done) return;
  done = true;
  fb::RegisterEngineTypes();
  for (auto fn : Registrations()) fn();
  RegisterTestComponents();
}

void ResetEngineStatics(int seed) {
  fb::SceneManager::Unload();
  fb::SceneManager::CancelPendingLoad();
  fb::SceneManager::ResetClock();
  fb::SceneManager::SetShuffleOrder(false, 0);
  fb::Random::InitState(seed);
  fb::Log::ClearSinks();
  fb::Log::SetMinLevel(fb::LogLevel::Info);
  fb::Screen::SetSafeArea(0, 0, 1, 1);
}

std::string TestPath(const std::string& relative) {
  return std::string(FUSEBOX_TEST_DIR) + "/" + relative;
}

SceneTestContext::SceneTestContext(float dt, int seed)
    : log(std::make_shared<fb::MemorySink>()), _dt(dt) {
  RegisterAll();
  ResetEngineStatics(seed);
  fb::Log::AddSink(log);
  Journal::Clear();
  Recorder::ResetCounts();
  Scripted::onAwake = nullptr;
}

SceneTestContext::~SceneTestContext() {
  fb::SceneManager::Unload();
  Scripted::onAwake = nullptr;
  fb::Log::ClearSinks();
}

bool SceneTestContext::LoadText(const std::string& json, const std::string& name) {
  fb::LoadResult r = fb::SceneLoader::LoadText(json, name + ".json", name);
  if (!r) {
    ADD_FAILURE() << "fixture did not load: " << r.error.message();
    return false;
  }
  fb::SceneManager::SetActive(std::move(r.scene));
  return true;
}

bool SceneTestContext::LoadFixture(const std::string& relativePath) {
  fb::LoadResult r = fb::SceneLoader::LoadFile(TestPath(relativePath));
  if (!r) {
    ADD_FAILURE() << "fixture did not load: " << r.error.message();
    return false;
  }
  fb::SceneManager::SetActive(std::move(r.scene));
  return true;
}

fb::GameObject* SceneTestContext::AddTemplate(const std::string& name) {
  return fb::SceneAccess::NewObject(scene(), name, nullptr, true);
}

fb::Scene& SceneTestContext::Empty(const std::string& name) {
  fb::SceneManager::SetActive(std::make_unique<fb::Scene>(name));
  return scene();
}

namespace {
const std::function<void()>& DrawFor(bool drawn) {
  static const std::function<void()> nothing = [] {};
  static const std::function<void()> none;
  return drawn ? nothing : none;
}
}  // namespace

void SceneTestContext::Step(int frames) {
  for (int i = 0; i < frames; ++i) fb::SceneManager::Frame(_dt, DrawFor(_drawn));
}

void SceneTestContext::Simulate(float seconds) {
  double end = fb::Time::timeAsDouble + seconds - 1e-9;
  while (fb::Time::timeAsDouble < end) fb::SceneManager::Frame(_dt, DrawFor(_drawn));
}

}  // namespace fbtest

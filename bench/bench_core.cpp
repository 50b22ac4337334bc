// Engine core figures: what the frame loop costs per component per hook, and how long a scene
// of 1,000 objects takes to load from text.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/EngineTypes.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/log/Log.h"
#include "engine/runtime/SceneManager.h"
#include "engine/serial/Registry.h"
#include "engine/serial/SceneLoader.h"

namespace {

// The cheapest useful hooks: the measured figure is the loop's own cost.
class Ticker : public fb::Behaviour {
 public:
  int updates = 0;
  float speed = 1.0f;
  void Update() { ++updates; }
};

class LateTicker : public fb::Behaviour {
 public:
  int updates = 0;
  void Update() { ++updates; }
  void LateUpdate() { ++updates; }
  void FixedUpdate() { ++updates; }
};

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  fb::RegisterEngineTypes();
  fb::Register<Ticker>("BenchTicker")
      .Field("updates", &Ticker::updates)
      .Field("speed", &Ticker::speed);
  fb::Register<LateTicker>("BenchLateTicker").Field("updates", &LateTicker::updates);
  fb::Log::ClearSinks();
  fb::Log::SetMinLevel(fb::LogLevel::Error);
}

template <class T>
void BuildScene(int count) {
  auto scene = std::make_unique<fb::Scene>("Bench");
  for (int i = 0; i < count; ++i) scene->CreateGameObject("Object")->AddComponent<T>();
  fb::SceneManager::SetActive(std::move(scene));
  fb::SceneManager::Frame(1.0f / 60.0f);  // Awake, OnEnable and Start are behind us
}

// One frame over 10,000 components with an Update: time per component per hook.
void BM_DispatchUpdate(benchmark::State& state) {
  Setup();
  const int count = static_cast<int>(state.range(0));
  BuildScene<Ticker>(count);
  for (auto _ : state) fb::SceneManager::Frame(1.0f / 60.0f);
  state.counters["ns_per_component_hook"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
  fb::SceneManager::Unload();
}
BENCHMARK(BM_DispatchUpdate)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Three hooks per component (Update, LateUpdate and one fixed step per frame at 60 Hz).
void BM_DispatchThreeHooks(benchmark::State& state) {
  Setup();
  const int count = static_cast<int>(state.range(0));
  BuildScene<LateTicker>(count);
  for (auto _ : state) fb::SceneManager::Frame(1.0f / 60.0f);
  state.counters["ns_per_component_hook"] = benchmark::Counter(
      3.0 * count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  fb::SceneManager::Unload();
}
BENCHMARK(BM_DispatchThreeHooks)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A scene of `count` objects in a shallow hierarchy, each with a component and its fields.
std::string SceneText(int count) {
  std::string objs;
  for (int i = 0; i < count; ++i) {
    if (i) objs += ",";
    const std::string n = std::to_string(i);
    objs += R"({"id": "o)" + n + R"(", "name": "Object)" + n + R"(", "position": [)" +
            std::to_string(i % 40) + ", 0, " + std::to_string(i / 40) +
            R"(], "rotation": [0, 90, 0], "components": [{"type": "BenchTicker", "speed": 2.5}])";
    if (i % 10 == 0)
      objs += R"(, "children": [{"name": "Child", "components": [{"type": "BenchTicker"}]}])";
    objs += "}";
  }
  return R"({"objects": [)" + objs + "]}";
}

void BM_LoadScene(benchmark::State& state) {
  Setup();
  const std::string text = SceneText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    fb::LoadResult r = fb::SceneLoader::LoadText(text, "Bench.json", "Bench");
    if (!r) {
      state.SkipWithError(r.error.message().c_str());
      break;
    }
    benchmark::DoNotOptimize(r.scene.get());
  }
}
BENCHMARK(BM_LoadScene)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

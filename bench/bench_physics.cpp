// Cost of the physics world as the game uses it: one fixed step of the map Game2 with its
// characters running about, the maniac's feeler rays over the same map, and how one step grows
// with the number of static colliders and bodies.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/runtime/SceneManager.h"
#include "engine/serial/SceneLoader.h"
#include "game/GameTypes.h"

namespace {

void Quiet() {
  fb::RegisterEngineTypes();
  fb::RegisterGameTypes();
  fb::Log::ClearSinks();
  fb::Log::SetMinLevel(fb::LogLevel::Error);
  fb::Log::AddSink(std::make_shared<fb::MemorySink>());
}

// The map as a match finds it: loaded, and its first frame run (generators spawn at start).
bool LoadGame2(benchmark::State& state) {
  fb::LoadResult r = fb::SceneManager::LoadImmediately("Game2");
  if (!r) {
    state.SkipWithError(r.error.message().c_str());
    return false;
  }
  fb::SceneManager::Frame(1.0f / 60.0f);  // shorter than a fixed step: nothing steps yet
  return true;
}

std::vector<fb::RigidBody*> Bodies() {
  std::vector<fb::RigidBody*> bodies;
  fb::SceneManager::active()->ForEachObject([&](fb::GameObject& go) {
    if (!go.activeInHierarchy()) return;
    if (auto* rb = go.GetComponent<fb::RigidBody>()) bodies.push_back(rb);
  });
  return bodies;
}

// One fixed step of the world alone (no game components run), with every body steered the way
// characters steer themselves: horizontal velocity replaced, each in its own direction, turning
// back every two seconds so that they stay on the map and keep bumping into things.
void RunSteps(benchmark::State& state) {
  fb::Scene& scene = *fb::SceneManager::active();
  fb::PhysicsWorld* world = fb::PhysicsWorld::Of(scene);
  if (!world) {
    state.SkipWithError("no physics world");
    return;
  }
  std::vector<fb::RigidBody*> bodies = Bodies();
  long step = 0;
  for (auto _ : state) {
    const float sense = (step++ / 100) % 2 ? 2.6f : -2.6f;
    for (size_t i = 0; i < bodies.size(); ++i) {
      const float a = static_cast<float>(i) * 2.4f;
      fb::RigidBody* rb = bodies[i];
      rb->SetVelocity({sense * std::sin(a), rb->velocity().y, sense * std::cos(a)});
    }
    world->FixedStep(scene, 0.02f);
  }
  state.counters["bodies"] = static_cast<double>(world->bodyCount());
  state.counters["objects"] = static_cast<double>(world->objectCount());
  state.SetItemsProcessed(state.iterations());
}

void BM_Game2FixedStep(benchmark::State& state) {
  Quiet();
  if (!LoadGame2(state)) return;
  RunSteps(state);
  fb::SceneManager::Unload();
}
BENCHMARK(BM_Game2FixedStep);

// The maniac's feelers: two rays of length 2, one unit above the ground, from points spread over
// the map and turning with every pair, so that some hit walls and trees and most hit nothing.
void BM_Game2FeelerRays(benchmark::State& state) {
  Quiet();
  if (!LoadGame2(state)) return;
  long n = 0, hits = 0;
  for (auto _ : state) {
    const float x = static_cast<float>(n % 41) - 20.0f,
                z = static_cast<float>((n / 41) % 41) - 20.0f;
    const float a = static_cast<float>(n) * 0.37f;
    const glm::vec3 forward(std::sin(a), 0.0f, std::cos(a)), right(forward.z, 0.0f, -forward.x);
    const glm::vec3 origin(x, 1.0f, z);
    hits += fb::Physics::Raycast(origin, forward + 0.2f * right, 2.0f);
    hits += fb::Physics::Raycast(origin, forward - 0.2f * right, 2.0f);
    ++n;
  }
  state.counters["hit_ratio"] = n ? static_cast<double>(hits) / static_cast<double>(2 * n) : 0.0;
  state.SetItemsProcessed(state.iterations() * 2);
  fb::SceneManager::Unload();
}
BENCHMARK(BM_Game2FeelerRays);

// A floor, `obstacles` thin boxes on a grid (trees) and `characters` capsules among them.
std::string GridMap(int obstacles, int characters) {
  std::string objs = R"({"name": "Floor", "position": [0, -0.5, 0],
    "components": [{"type": "BoxCollider", "size": [200, 1, 200]}]})";
  for (int i = 0; i < obstacles; ++i) {
    const float x = static_cast<float>(i % 20) * 4.0f - 40.0f,
                z = static_cast<float>(i / 20) * 4.0f - 40.0f;
    objs += R"(, {"name": "Tree", "position": [)" + std::to_string(x) + ", 1, " +
            std::to_string(z) +
            R"(], "components": [{"type": "BoxCollider", "size": [0.6, 2, 0.6]}]})";
  }
  for (int i = 0; i < characters; ++i) {
    const float x = static_cast<float>(i) * 2.0f + 1.0f;
    objs +=
        R"(, {"name": "Runner", "position": [)" + std::to_string(x) +
        R"(, 0, 1], "components": [{"type": "RigidBody", "mass": 60, "friction": 0, "freezeRotation": true},
            {"type": "CapsuleCollider", "radius": 0.3, "height": 1.7, "center": [0, 0.85, 0]}]})";
  }
  return R"({"objects": [)" + objs + "]}";
}

// Args: static obstacles, bodies.
void BM_GridFixedStep(benchmark::State& state) {
  Quiet();
  fb::LoadResult r = fb::SceneLoader::LoadText(
      GridMap(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))), "Grid.json",
      "Grid");
  if (!r) {
    state.SkipWithError(r.error.message().c_str());
    return;
  }
  fb::SceneManager::SetActive(std::move(r.scene));
  RunSteps(state);
  fb::SceneManager::Unload();
}
BENCHMARK(BM_GridFixedStep)->Args({0, 6})->Args({100, 6})->Args({400, 6})->Args({400, 24});

}  // namespace

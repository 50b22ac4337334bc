#include "engine/runtime/SceneManager.h"

#include <cctype>
#include <filesystem>

#include "engine/core/internal/SceneAccess.h"
#include "engine/log/Log.h"
#include "engine/time/Time.h"

#ifndef FUSEBOX_ASSET_DIR
#define FUSEBOX_ASSET_DIR "assets"
#endif

namespace fb {

namespace {
std::string& SceneDir() {
  static std::string d = std::string(FUSEBOX_ASSET_DIR) + "/scenes";
  return d;
}
// True when `path`, with every symbolic link followed, lies directly in the scene folder; a
// file that does not exist passes, and the loader then reports it missing.
bool InsideSceneDirectory(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path file = std::filesystem::canonical(path, ec);
  if (ec) return true;
  const std::filesystem::path dir = std::filesystem::canonical(SceneDir(), ec);
  return !ec && file.parent_path() == dir;
}
}  // namespace

void SceneManager::SetSceneDirectory(std::string dir) { SceneDir() = std::move(dir); }
const std::string& SceneManager::sceneDirectory() { return SceneDir(); }

bool SceneManager::ResolveName(const std::string& name, std::string& path, std::string& error) {
  if (name.empty() || name.size() > 64) {
    error = "a scene name is 1 to 64 characters";
    return false;
  }
  for (unsigned char c : name)
    if (!std::isalnum(c) && c != '_' && c != '-') {
      error = "a scene name is a plain name (letters, digits, '_' and '-'), not \"" + name + "\"";
      return false;
    }
  path = SceneDir() + "/" + name + ".json";
  return true;
}

bool SceneManager::Load(const std::string& name) {
  std::string path, error;
  if (!ResolveName(name, path, error)) {
    Log::Error("Load refused: " + error);
    return false;
  }
  _pending = name;
  return true;
}

void SceneManager::Install(std::unique_ptr<Scene> scene) {
  Unload();
  _active = std::move(scene);
  _fixedAccumulator = 0;
  if (_active) {
    _active->SetShuffleOrder(_shuffle, _shuffleSeed);
    SceneAccess::Activate(*_active);
  }
}

void SceneManager::SetActive(std::unique_ptr<Scene> scene) { Install(std::move(scene)); }

LoadResult SceneManager::LoadImmediately(const std::string& nameOrPath, bool allowPath) {
  std::string path, error;
  if (ResolveName(nameOrPath, path, error)) {
    // A name stays inside the scene folder even through symbolic links.
    if (!InsideSceneDirectory(path)) {
      LoadResult r;
      r.error = {path, "", "the scene file lies outside the scene folder " + SceneDir()};
      return r;
    }
  } else {
    if (!allowPath) {
      LoadResult r;
      r.error = {nameOrPath, "", error};
      return r;
    }
    // A path is for testing maps: a scene file, nothing else.
    if (nameOrPath.size() <= 5 || nameOrPath.compare(nameOrPath.size() - 5, 5, ".json") != 0) {
      LoadResult r;
      r.error = {nameOrPath, "", "not a scene: a scene file name ends in .json"};
      return r;
    }
    path = nameOrPath;
  }
  LoadResult r = SceneLoader::LoadFile(path);
  if (!r) return r;
  Install(std::move(r.scene));
  return r;
}

void SceneManager::Unload() {
  if (!_active) return;
  SceneAccess::Unload(*_active);
  _active.reset();
}

void SceneManager::SetShuffleOrder(bool on, uint64_t seed) {
  _shuffle = on;
  _shuffleSeed = seed;
  if (_active) _active->SetShuffleOrder(on, seed);
}

void SceneManager::ResetClock() {
  Time::time = 0;
  Time::timeAsDouble = 0;
  _fixedAccumulator = 0;
}

void SceneManager::Frame(float dt, const std::function<void()>& draw) {
  if (!_pending.empty()) {
    std::string name;
    name.swap(_pending);
    LoadResult r = LoadImmediately(name);
    if (!r) Log::Error("Scene load failed: " + r.error.message());
  }
  Time::deltaTime = dt;
  Time::time = static_cast<float>(Time::timeAsDouble);
  Time::frameDrawn = static_cast<bool>(draw);
  Scene* s = _active.get();
  if (s) {
    SceneAccess::RunStartPhase(*s);
    _fixedAccumulator += dt;
    const double step = Time::fixedDeltaTime;
    // A hair of slack so that frames of exactly one step never skip one to rounding.
    while (_fixedAccumulator + 1e-9 >= step) {
      Time::deltaTime = Time::fixedDeltaTime;
      SceneAccess::RunFixedStep(*s, Time::fixedDeltaTime);
      _fixedAccumulator -= step;
    }
    Time::deltaTime = dt;
    SceneAccess::RunHook(*s, HookKind::Update);
    SceneAccess::RunSequences(*s);
    SceneAccess::RunHook(*s, HookKind::LateUpdate);
  }
  if (draw) draw();
  if (s && s == _active.get()) SceneAccess::EndOfFrame(*s);
  Time::timeAsDouble += dt;
  ++Time::frameCount;
}

GameObject* Instantiate(const GameObject& original, const glm::vec3& position,
                        const glm::quat& rotation, Transform* parent) {
  return original.scene()->Instantiate(original, position, rotation, parent);
}

GameObject* Instantiate(const GameObject& original, Transform* parent) {
  return original.scene()->Instantiate(original, parent);
}

void Destroy(Object* object) {
  if (!object) return;
  if (auto* go = dynamic_cast<GameObject*>(object))
    go->scene()->Destroy(go);
  else if (auto* b = dynamic_cast<Behaviour*>(object))
    b->scene()->Destroy(b);
}

void Destroy(const RefBase& object) { Destroy(object.object()); }

}  // namespace fb

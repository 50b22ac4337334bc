#include "app/headless/Bake.h"

#include <cstdio>
#include <memory>
#include <string>

#include "engine/file/OutputFile.h"
#include "engine/log/Log.h"
#include "engine/nav/NavMeshSystem.h"
#include "engine/runtime/SceneManager.h"
#include "engine/serial/SceneLoader.h"

namespace fb::app {

int RunBake(const Options& o) {
  Log::ClearSinks();
  Log::AddSink(std::make_shared<ConsoleSink>(stderr));
  // The bake builds from the scene itself, never from a file baked earlier.
  NavMeshSystem::SetBakedDirectory("");
  std::string path, error;
  if (!SceneManager::ResolveName(o.scene, path, error)) {
    if (o.scene.size() <= 5 || o.scene.compare(o.scene.size() - 5, 5, ".json") != 0) {
      std::fprintf(stderr, "fusebox: %s (or a path to a .json scene file)\n", error.c_str());
      return 1;
    }
    path = o.scene;
  }
  LoadResult r = SceneLoader::LoadFile(path);
  if (!r) {
    std::fprintf(stderr, "fusebox: %s\n", r.error.message().c_str());
    return 1;
  }
  const auto* nav = r.scene->GetSystem<NavMeshSystem>();
  std::string file;
  if (!nav || !nav->Bake(*r.scene, file, error)) {
    std::fprintf(stderr, "fusebox: %s: %s\n", path.c_str(),
                 nav ? error.c_str() : "the scene has no navigation mesh");
    return 1;
  }
  if (!WriteFileWhole(o.outFile, file, "baked mesh", error)) {
    std::fprintf(stderr, "fusebox: %s\n", error.c_str());
    return 1;
  }
  std::printf("baked the navigation mesh of %s into %s (%zu bytes)\n", path.c_str(),
              o.outFile.c_str(), file.size());
  return 0;
}

}  // namespace fb::app

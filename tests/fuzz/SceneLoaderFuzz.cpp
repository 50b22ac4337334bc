// libFuzzer target for the scene loader: any bytes, as a scene file, give a scene or one error,
// never a crash, a hang, a leak or undefined behaviour (the target runs under ASan and UBSan).
// Every engine and game type is registered, so every field table is reachable.
//   build/clang/tests/fuzz/fuzz_scene_loader -max_total_time=600 CORPUS_DIR assets/scenes ...
// (README, "Fuzzing the scene loader").
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/EngineTypes.h"
#include "engine/log/Log.h"
#include "engine/serial/SceneLoader.h"
#include "game/GameTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::shared_ptr<fb::MemorySink> log = [] {
    fb::RegisterEngineTypes();
    fb::RegisterGameTypes();
    auto sink = std::make_shared<fb::MemorySink>();
    fb::Log::AddSink(sink);  // keeps the loader's messages off the console
    return sink;
  }();
  const std::string text(reinterpret_cast<const char*>(data), size);
  fb::LoadResult result = fb::SceneLoader::LoadText(text, "fuzz.json", "Fuzz");
  // A failed load names the file; a message without it is a broken error path.
  if (!result && result.error.message().find("fuzz.json") == std::string::npos) __builtin_trap();
  log->lines.clear();
  return 0;
}

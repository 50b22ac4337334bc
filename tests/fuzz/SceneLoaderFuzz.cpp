// libFuzzer target for the scene loader: any bytes, as a scene file, give a scene or one error,
// never a crash, a hang, a leak or undefined behaviour (the target runs under ASan and UBSan).
// Every engine and game type is registered, so every field table is reachable. The JSON tree
// RapidJSON read must be nlohmann's tree of the same text, value for value and type for type:
// the fast reader may never accept what nlohmann refuses or read a value another way.
//   build/clang/tests/fuzz/fuzz_scene_loader -max_total_time=600 CORPUS_DIR assets/scenes ...
// (README, "Fuzzing the readers").
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/EngineTypes.h"
#include "engine/log/Log.h"
#include "engine/serial/JsonTree.h"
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
  fb::JsonTree tree;
  fb::JsonTree::Error parseError;
  if (tree.Parse(text, fb::JsonTree::kMaxNesting, parseError) && tree.readByRapidJson()) {
    using nlohmann::json;
    const json theirs = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (theirs.is_discarded()) __builtin_trap();
    // The dump tells 1 from 1.0 and -0.0 from 0, which == on nlohmann's values does not.
    auto dump = [](const json& j) {
      return j.dump(-1, ' ', false, json::error_handler_t::replace);
    };
    if (dump(tree.root().ToJson()) != dump(theirs)) __builtin_trap();
  }
  fb::LoadResult result = fb::SceneLoader::LoadText(text, "fuzz.json", "Fuzz");
  // A failed load names the file; a message without it is a broken error path.
  if (!result && result.error.message().find("fuzz.json") == std::string::npos) __builtin_trap();
  log->lines.clear();
  return 0;
}

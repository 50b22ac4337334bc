// libFuzzer target for the input-script reader (--input): any bytes give a timeline or one error
// that names the file, never a crash, a hang, a leak or undefined behaviour (ASan and UBSan).
//   build/clang/tests/fuzz/fuzz_input_script -max_total_time=600 CORPUS_DIR tests/fuzz/seeds/input
// (README, "Fuzzing the readers").
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/input/Input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  fb::ScriptedInput script;
  std::string error;
  if (!script.LoadText(text, "fuzz.json", error)) {
    if (error.rfind("fuzz.json: ", 0) != 0 || script.size() != 0) __builtin_trap();
  }
  return 0;
}

// libFuzzer target for the settings reader: any bytes, as settings.json, give settings or one
// reason, never a crash, a hang, a leak or undefined behaviour (ASan and UBSan); and settings it
// accepts are written and read back unchanged.
//   build/clang/tests/fuzz/fuzz_settings -max_total_time=600 CORPUS_DIR tests/fuzz/seeds/settings
// (README, "Fuzzing the readers").
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/settings/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  fb::Settings settings;
  std::string error;
  if (!fb::SettingsFromJson(text, settings, error)) {
    if (error.empty() || settings != fb::Settings{}) __builtin_trap();  // untouched on a fault
    return 0;
  }
  fb::Settings again;
  if (!fb::SettingsFromJson(fb::SettingsToJson(settings), again, error)) __builtin_trap();
  if (again != settings) __builtin_trap();
  return 0;
}

// libFuzzer target for the replay reader: any bytes, as a replay file, give a replay or one error
// that names the file, never a crash, a hang, a leak or undefined behaviour (ASan and UBSan);
// and a replay it accepts is written and read back as the same replay.
//   build/clang/tests/fuzz/fuzz_replay -max_total_time=600 CORPUS_DIR tests/fuzz/seeds/replay
// (README, "Fuzzing the readers").
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/headless/Replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  fb::app::Replay replay;
  std::string error;
  if (!fb::app::ReplayFromJson(text, "fuzz.json", replay, error)) {
    if (error.rfind("fuzz.json: ", 0) != 0) __builtin_trap();
    return 0;
  }
  // What the game writes of an accepted replay reads back, and writes the same text again.
  const std::string written = fb::app::ReplayToJson(replay);
  fb::app::Replay again;
  if (!fb::app::ReplayFromJson(written, "written.json", again, error)) __builtin_trap();
  if (fb::app::ReplayToJson(again) != written) __builtin_trap();
  return 0;
}

// The online messages' decoder under libFuzzer. Besides not crashing, a message it accepts must
// be in its one encoding (encoding what was decoded gives the same bytes), and a whole snapshot
// it accepts must apply without a baseline and rebuild into the same message.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>

#include "game/online/Messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fb::online;
  std::span<const uint8_t> in(data, size);
  auto message = Decode(in);
  if (!message) return 0;
  auto bytes = std::visit([](const auto& m) { return Encode(m); }, *message);
  if (bytes.size() != size || !std::equal(bytes.begin(), bytes.end(), data)) std::abort();
  if (const auto* delta = std::get_if<SnapshotDelta>(&*message); delta && delta->baseFrame == 0) {
    auto snapshot = Apply(nullptr, *delta);
    if (!snapshot) std::abort();
    if (!(MakeDelta(*snapshot, nullptr, delta->lastInputSeq) == *delta)) std::abort();
  }
  return 0;
}

// The online messages' decoders under libFuzzer: the match's (inputs, snapshots) and the lobby's
// (rooms, seats, results), both on every input, since one socket carries both. Besides not
// crashing, a message either accepts must be in its one encoding (encoding what was decoded gives
// the same bytes), a whole snapshot it accepts must apply without a baseline and rebuild into the
// same message, and no input may decode as both kinds.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>

#include "game/online/Lobby.h"
#include "game/online/Messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fb::online;
  std::span<const uint8_t> in(data, size);
  auto same = [&](const std::vector<uint8_t>& bytes) {
    return bytes.size() == size && std::equal(bytes.begin(), bytes.end(), data);
  };
  auto lobby = DecodeLobby(in);
  if (lobby && (!same(Encode(*lobby)) || !IsLobbyMessage(in))) std::abort();
  auto message = Decode(in);
  if (!message) return 0;
  if (lobby) std::abort();
  auto bytes = std::visit([](const auto& m) { return Encode(m); }, *message);
  if (!same(bytes)) std::abort();
  if (const auto* delta = std::get_if<SnapshotDelta>(&*message); delta && delta->baseFrame == 0) {
    auto snapshot = Apply(nullptr, *delta);
    if (!snapshot) std::abort();
    if (!(MakeDelta(*snapshot, nullptr, delta->lastInputSeq) == *delta)) std::abort();
  }
  return 0;
}

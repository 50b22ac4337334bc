// The online match's costs that do not depend on the match: a snapshot delta made and encoded
// (the server's work per client per send), decoded and applied (the client's), and a message's
// round trip through the WebSocket server and client over loopback.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/net/WebSocketClient.h"
#include "engine/net/WebSocketServer.h"
#include "game/online/Messages.h"

namespace {

using namespace fb::online;

// A full match's worth of state: five characters, the map's generators, cages and exits.
Snapshot Busy(uint32_t frame) {
  Snapshot s;
  s.frame = frame;
  s.clock = frame * 100 / 60;
  s.phase = MatchPhase::Playing;
  for (int i = 0; i < kMaxCharacters; ++i) {
    auto step = static_cast<int16_t>(frame * (i + 1) % 2000);
    s.characters.push_back({step, static_cast<int16_t>(-step),
                            static_cast<uint16_t>(frame * 97 * (i + 1)), CharacterStatus::Free});
  }
  s.generators = {static_cast<uint16_t>(frame % kFractionOne), 0, 0, 5000, kFractionOne};
  s.cages = {{kNoOccupant, 0}, {kNoOccupant, 0}, {kNoOccupant, 0}};
  s.exits = {0, 0};
  return s;
}

// Three frames apart, as at 20 snapshots a second: every character moved, one generator too.
void BM_SnapshotDeltaEncode(benchmark::State& state) {
  Snapshot base = Busy(300), now = Busy(303);
  size_t bytes = 0;
  for (auto _ : state) {
    auto out = Encode(MakeDelta(now, &base, 17));
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SnapshotDeltaEncode);

void BM_SnapshotDeltaDecodeApply(benchmark::State& state) {
  Snapshot base = Busy(300), now = Busy(303);
  std::vector<uint8_t> bytes = Encode(MakeDelta(now, &base, 17));
  for (auto _ : state) {
    auto m = Decode(bytes);
    auto s = Apply(&base, std::get<SnapshotDelta>(*m));
    benchmark::DoNotOptimize(s->frame);
  }
}
BENCHMARK(BM_SnapshotDeltaDecodeApply);

// One 100-byte message out and its echo back, both ends driven on this thread.
void BM_LoopbackRoundTrip(benchmark::State& state) {
  using namespace fb::net;
  WebSocketServer* server = nullptr;
  WebSocketServer s(
      {.message = [&](ConnectionId id, std::span<const uint8_t> b) { server->Send(id, b); }},
      {.maxMessagesPerSecond = 1e9});
  server = &s;
  if (!s.Listen("127.0.0.1", 0, "/rooms", nullptr)) {
    state.SkipWithError("cannot listen on loopback");
    return;
  }
  bool open = false;
  int echoes = 0;
  WebSocketClient c(
      {.opened = [&] { open = true; }, .message = [&](std::span<const uint8_t>) { ++echoes; }});
  c.Connect("127.0.0.1", s.Port(), "/rooms");
  for (int i = 0; i < 5000 && !open; ++i) {
    s.RunFor(std::chrono::milliseconds(1));
    c.Poll();
  }
  if (!open) {
    state.SkipWithError("no connection");
    return;
  }
  std::vector<uint8_t> message(100, 7);
  for (auto _ : state) {
    int want = echoes + 1;
    c.Send(message);
    for (int i = 0; i < 1000000 && echoes < want; ++i) {
      s.Poll();
      c.Poll();
    }
    if (echoes < want) {
      state.SkipWithError("echo lost");
      return;
    }
  }
}
BENCHMARK(BM_LoopbackRoundTrip);

}  // namespace

// What the room directory costs the server's front, against a real redis-server on loopback
// (started by the benchmark on a free port, as the tests do): a room made and ended (claim and
// release), a join by a code of another server (a lookup that finds it) and by a code nobody
// holds, the periodic refresh of every held code in one pipelined round trip, and a lookup while
// Redis is away (which must not wait at all).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/server/RoomDirectory.h"
#include "tests/app/server/RedisProcess.h"

namespace {

using fb::server::RoomDirectory;
using fb::server::RoomDirectorySettings;

// One Redis for the whole program; nothing when redis-server is not installed.
fbtest::RedisProcess* Redis() {
  static std::unique_ptr<fbtest::RedisProcess> redis = [] {
    auto r = std::make_unique<fbtest::RedisProcess>();
    std::string error;
    if (!r->Start(&error)) {
      std::fprintf(stderr, "bench_directory: %s\n", error.c_str());
      r.reset();
    }
    return r;
  }();
  return redis.get();
}

RoomDirectorySettings SettingsFor(const std::string& url, uint16_t port) {
  RoomDirectorySettings s;
  s.redis.host = "127.0.0.1";
  s.redis.port = port;
  s.publicUrl = url;
  return s;
}

// "B" + the number in base 32's digits, ten characters, as room codes look.
std::string Code(int n) {
  static const char* kDigits = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  std::string code(10, '0');
  for (int i = 9; i > 0 && n > 0; --i, n /= 32) code[static_cast<size_t>(i)] = kDigits[n % 32];
  code[0] = 'B';
  return code;
}

void BM_ClaimAndRelease(benchmark::State& state) {
  if (!Redis()) return state.SkipWithError("redis-server is not installed");
  RoomDirectory a(SettingsFor("ws://10.0.0.1:8080", Redis()->Port()), nullptr);
  int n = 0;
  for (auto _ : state) {
    const std::string code = Code(n++ % 100000);
    if (a.ClaimCode(code) != RoomDirectory::Claim::Claimed) state.SkipWithError("not claimed");
    a.ReleaseCode(code);
  }
}
BENCHMARK(BM_ClaimAndRelease)->Unit(benchmark::kMicrosecond);

// range(0): 1 the code is another server's, 0 nobody holds it.
void BM_Lookup(benchmark::State& state) {
  if (!Redis()) return state.SkipWithError("redis-server is not installed");
  RoomDirectory a(SettingsFor("ws://10.0.0.1:8080", Redis()->Port()), nullptr);
  RoomDirectory b(SettingsFor("ws://10.0.0.2:8080", Redis()->Port()), nullptr);
  const std::string code = Code(7);
  if (state.range(0)) a.ClaimCode(code);
  for (auto _ : state) benchmark::DoNotOptimize(b.Lookup(code));
}
BENCHMARK(BM_Lookup)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// range(0) rooms held: one refresh of them all, as Tick does every refreshEvery.
void BM_RefreshHeldRooms(benchmark::State& state) {
  if (!Redis()) return state.SkipWithError("redis-server is not installed");
  RoomDirectory a(SettingsFor("ws://10.0.0.3:8080", Redis()->Port()), nullptr);
  for (int i = 0; i < state.range(0); ++i) a.ClaimCode(Code(1000 + i));
  auto now = RoomDirectory::Clock::now();
  for (auto _ : state) {
    now += a.Settings().refreshEvery;
    a.Tick(now);
  }
  state.counters["rooms"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_RefreshHeldRooms)->Arg(1)->Arg(32)->Arg(200)->Unit(benchmark::kMicrosecond);

// Redis gone (nothing listens on its port any more): a join by code answers at once.
void BM_LookupWhileRedisIsAway(benchmark::State& state) {
  fbtest::RedisProcess gone;
  std::string error;
  if (!gone.Start(&error)) return state.SkipWithError(error.c_str());
  RoomDirectory b(SettingsFor("ws://10.0.0.2:8080", gone.Port()), nullptr);
  gone.Kill();
  b.Lookup(Code(7));  // notices
  for (auto _ : state) benchmark::DoNotOptimize(b.Lookup(Code(7)));
}
BENCHMARK(BM_LookupWhileRedisIsAway)->Unit(benchmark::kNanosecond);

}  // namespace

/*
 * Boils the match's state down to one 64-bit number whenever the match clock reaches the next
 * mark. StateHasher::Update reads the clock from the GameController instance and, when a mark is
 * due, calls HashMatchState, which feeds the fields to Fnv. Their order matters, since each byte
 * is mixed into the result of those before it.
 */
#include "app/headless/StateHash.h"

#include <cstdio>
#include <cstring>

#include "engine/core/Transform.h"
#include "engine/log/Log.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"

namespace fb::app {

namespace {

// FNV-1a over raw bytes: the same on every machine for the same values.
struct Fnv {
  uint64_t h = 1469598103934665603ull;
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  void Float(float f) {
    if (f == 0.0f) f = 0.0f;  // -0 and +0 are the same place
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    Bytes(&u, sizeof u);
  }
  void Int(int64_t v) { Bytes(&v, sizeof v); }
};

}  // namespace

uint64_t HashMatchState() {
  GameController* gc = GameController::instance ? GameController::instance.get() : nullptr;
  if (!gc) return 0;
  Fnv f;
  f.Float(gc->timer());
  f.Int(gc->numRepaired);
  f.Int(gc->numEscaped);
  auto character = [&](const Ref<Character>& c) {
    // A missing character still feeds a 0, so an empty slot counts in the hash instead of
    // vanishing from it.
    f.Int(c ? 1 : 0);
    if (!c) return;
    const glm::vec3 p = c->transform().position();
    f.Float(p.x);
    f.Float(p.y);
    f.Float(p.z);
    f.Float(c->score());
    f.Int(c->IsDead() ? 1 : 0);
  };
  character(gc->maniac);
  for (const Ref<Character>& kid : gc->kids) character(kid);
  return f.h;
}

std::string HashText(uint64_t h) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

bool StateHasher::Update() {
  GameController* gc = GameController::instance ? GameController::instance.get() : nullptr;
  if (!gc) return false;
  const double clock = gc->timer();
  // Hashes already taken stay in _hashes; Clear() is what drops them.
  if (clock < _lastClock) _next = kHashEvery;  // a new match
  _lastClock = clock;
  if (clock < _next) return false;
  // The mark that was due, not the clock: a jump from 9 to 31 stores one hash labelled 10 and
  // leaves _next at 40.
  const double at = _next;
  while (_next <= clock) _next += kHashEvery;
  const uint64_t h = HashMatchState();
  _hashes.push_back({at, h});
  char secs[32];
  std::snprintf(secs, sizeof secs, "%g", at);
  Log::Info(std::string("State hash at ") + secs + " s: " + HashText(h));
  return true;
}

}  // namespace fb::app

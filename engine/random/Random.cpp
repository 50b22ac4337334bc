#include "engine/random/Random.h"

namespace fb {

namespace {
struct Generator {
  uint32_t s[4];
  int seed;
};

Generator& S() {
  static Generator st = [] {
    Generator x{};
    return x;
  }();
  return st;
}

uint32_t Rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

// Seeds the four words from one 32-bit seed with splitmix32, so that nearby seeds diverge.
void Seed(Generator& st, int seed) {
  uint32_t z = static_cast<uint32_t>(seed);
  for (uint32_t& w : st.s) {
    z += 0x9E3779B9u;
    uint32_t t = z;
    t = (t ^ (t >> 16)) * 0x85EBCA6Bu;
    t = (t ^ (t >> 13)) * 0xC2B2AE35u;
    w = t ^ (t >> 16);
  }
  if (!(st.s[0] | st.s[1] | st.s[2] | st.s[3])) st.s[0] = 1;
  st.seed = seed;
}

struct Init {
  Init() { Seed(S(), 0); }
} init;
}  // namespace

void Random::InitState(int seed) { Seed(S(), seed); }
int Random::seed() { return S().seed; }

Random::State Random::GetState() {
  const Generator& st = S();
  return {{st.s[0], st.s[1], st.s[2], st.s[3]}, st.seed};
}

void Random::SetState(const Random::State& state) {
  Generator& st = S();
  if (!(state.words[0] | state.words[1] | state.words[2] | state.words[3])) {
    Seed(st, state.seed);
    return;
  }
  for (int i = 0; i < 4; ++i) st.s[i] = state.words[i];
  st.seed = state.seed;
}

uint32_t Random::NextU32() {
  uint32_t* s = S().s;
  uint32_t result = Rotl(s[1] * 5, 7) * 9;
  uint32_t t = s[1] << 9;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = Rotl(s[3], 11);
  return result;
}

float Random::value() {
  // 24 random bits over 2^24 - 1 steps: 0 and 1 are both reachable.
  return static_cast<float>(NextU32() >> 8) / 16777215.0f;
}

float Random::Range(float min, float max) {
  float v = min + (max - min) * value();
  // Rounding may step a hair outside the range; keep it inside.
  float lo = min < max ? min : max, hi = min < max ? max : min;
  return v < lo ? lo : (v > hi ? hi : v);
}

int Random::Range(int min, int max) {
  if (max <= min) return min;
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
  return static_cast<int>(min +
                          static_cast<int64_t>((static_cast<uint64_t>(NextU32()) * span) >> 32));
}

}  // namespace fb

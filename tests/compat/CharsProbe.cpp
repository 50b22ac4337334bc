// Prints the game's float text for a fixed spread of values, one per line, through fb::ToChars
// and back through fb::FromChars. Built once against each standard library; the two outputs
// must be the same file (tests/compat/SameOutput.cmake). Exits 1 if a text does not read back.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/compat/StdCompat.h"

namespace {

// std::bit_cast is missing from libc++ 13.
template <class U, class T>
U BitsOf(T v) {
  static_assert(sizeof(U) == sizeof(T));
  U u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

int failures = 0;

template <class T, class U>
void Print(T v) {
  char buf[64];
  auto r = fb::ToChars(buf, buf + sizeof buf, v);
  *r.ptr = '\0';
  T back = 0;
  fb::FromChars(buf, r.ptr, back);
  if (!std::isnan(v) && BitsOf<U>(back) != BitsOf<U>(v)) {
    std::fprintf(stderr, "chars_probe: %s does not read back\n", buf);
    ++failures;
  }
  std::printf("%s\n", buf);
}

struct Steps {
  struct promise_type {
    Steps get_return_object() {
      return Steps{fb::coro::coroutine_handle<promise_type>::from_promise(*this)};
    }
    fb::coro::suspend_never initial_suspend() noexcept { return {}; }
    fb::coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() {}
  };
  fb::coro::coroutine_handle<promise_type> h;
};

Steps Twice(int& n) {
  ++n;
  co_await fb::coro::suspend_always{};
  ++n;
}

}  // namespace

int main() {
  for (int e = -149; e <= 127; ++e) Print<float, uint32_t>(std::ldexp(1.0f, e));
  for (int e = -1074; e <= 1023; e += 3) Print<double, uint64_t>(std::ldexp(1.0, e));
  uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int i = 0; i < 20000; ++i) {
    const float f = BitsOf<float>(static_cast<uint32_t>(next()));
    const double d = BitsOf<double>(next());
    if (!std::isnan(f)) Print<float, uint32_t>(f);
    if (!std::isnan(d)) Print<double, uint64_t>(d);
    Print<float, uint32_t>(static_cast<float>(next() % 100000) / 100.0f);
  }
  int n = 0;
  Steps s = Twice(n);
  s.h.resume();
  const bool resumed = n == 2 && s.h.done();
  s.h.destroy();
  if (!resumed) {
    std::fprintf(stderr, "chars_probe: the coroutine did not run through\n");
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}

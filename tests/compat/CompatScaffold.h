#pragma once
// What the standard-library wrappers' two checks share: the unit test (tests/engine/compat) and
// the probe built against each library (tests/compat/CharsProbe.cpp): a float's bits, a fixed
// stream of bit patterns, and a sequence through fb::coro's types.
#include <cstdint>
#include <cstring>

#include "engine/compat/StdCompat.h"

namespace fbtest::compat {

// std::bit_cast is missing from libc++ 13.
template <class U, class T>
U BitsOf(T v) {
  static_assert(sizeof(U) == sizeof(T));
  U u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

// A fixed pseudo-random stream of bit patterns (xorshift64), the same on every machine.
struct Bits {
  uint64_t state = 0x9E3779B97F4A7C15ull;
  uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};

// A sequence that starts suspended and suspends once more on its way: two resumes run it
// through.
struct Steps {
  struct promise_type {
    Steps get_return_object() {
      return Steps{fb::coro::coroutine_handle<promise_type>::from_promise(*this)};
    }
    fb::coro::suspend_always initial_suspend() noexcept { return {}; }
    fb::coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() {}
  };
  fb::coro::coroutine_handle<promise_type> h;
};

// Counts each stretch it runs: 1 after the first resume, 2 after the second.
inline Steps Count(int& n) {
  ++n;
  co_await fb::coro::suspend_always{};
  ++n;
}

}  // namespace fbtest::compat

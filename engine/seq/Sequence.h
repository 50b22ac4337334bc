#pragma once
// Timed sequences: C++20 coroutines owned by a component.
//
//   Sequence Attack(Ref<Character> kid) {
//     ...first step...
//     co_await Wait(0.3f);   // resumes in the first frame whose clock has passed the wait
//     ...second step...
//   }
//   StartSequence(Attack(kid));
//
// Rules: the first step runs when the coroutine is called, before the caller goes on. A wait of
// s seconds begun in a frame whose clock reads T resumes in the first later frame whose clock
// reads T + s or more (a wait of 0 lasts until the next frame); steps resume after the Update
// phase. A sequence ends with its last step, or when its owner is destroyed or the owner's object
// deactivated. Hold Refs, not raw pointers, across a wait.
#include <cstdint>
#include <exception>
#include <utility>
#include "engine/compat/StdCompat.h"

#include "engine/time/Time.h"

namespace fb {

class Sequence {
 public:
  struct promise_type {
    double wakeTime = 0.0;
    uint64_t wakeFrame = 0;
    Sequence get_return_object() {
      return Sequence(coro::coroutine_handle<promise_type>::from_promise(*this));
    }
    coro::suspend_never initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };
  using Handle = coro::coroutine_handle<promise_type>;

  Sequence() = default;
  explicit Sequence(Handle h) : _h(h) {}
  Sequence(Sequence&& o) noexcept : _h(std::exchange(o._h, {})) {}
  Sequence& operator=(Sequence&& o) noexcept {
    if (this != &o) {
      if (_h) _h.destroy();
      _h = std::exchange(o._h, {});
    }
    return *this;
  }
  Sequence(const Sequence&) = delete;
  ~Sequence() {
    if (_h) _h.destroy();
  }

  bool done() const { return !_h || _h.done(); }
  // Gives up ownership of the coroutine (to the scene's scheduler).
  Handle Release() { return std::exchange(_h, {}); }

  // Whether a suspended sequence may resume in the current frame.
  static bool Ready(coro::coroutine_handle<> h);

 private:
  Handle _h;
};

// Suspends the sequence for `seconds` of game time (0: until the next frame).
// A constructor rather than a plain aggregate: clang 14 does not take `Wait(s)` as
// parenthesised aggregate initialisation.
struct Wait {
  explicit constexpr Wait(float s) noexcept : seconds(s) {}
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const noexcept {
    h.promise().wakeTime = Time::timeAsDouble + static_cast<double>(seconds);
    h.promise().wakeFrame = Time::frameCount + 1;
  }
  void await_resume() const noexcept {}
};

inline Wait NextFrame() { return Wait{0.0f}; }

}  // namespace fb

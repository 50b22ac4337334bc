#pragma once
// LibraryTime: wall time spent inside the physics (Bullet) and navigation (Detour) libraries,
// for benchmarks that compare a frame's cost with what the libraries themselves cost.
//
// Off unless `enabled` is set: then a Scope is one untaken branch. While enabled, each Scope
// adds the steady-clock time from its construction to its end to its counter, in nanoseconds.
// The physics world times its step and its ray tests; the navigation mesh times its path
// queries and point lookups (Detour's calls and the few checks around them).
#include <chrono>
#include <cstdint>

namespace fb {

struct LibraryTime {
  static inline bool enabled = false;
  static inline int64_t bulletNs = 0;
  static inline int64_t detourNs = 0;

  static void Reset() { bulletNs = detourNs = 0; }

  class Scope {
   public:
    explicit Scope(int64_t& counter) : _counter(enabled ? &counter : nullptr) {
      if (_counter) _start = std::chrono::steady_clock::now();
    }
    ~Scope() {
      if (_counter)
        *_counter += std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now() - _start)
                         .count();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    int64_t* _counter;
    std::chrono::steady_clock::time_point _start{};
  };
};

}  // namespace fb

#pragma once
// The navigation work the computer players may do in one frame, all of them together.
//
// Path searches: every query into a player's path, every corner-shift probe and every chase
// measurement runs a search (unless the navigation mesh remembers the same one). At most
// kSearches run in one frame; the optional ones (a corner's sideways shift, a measurement the
// maniac could take later) only while a search is left for a player's own path. A path query
// that finds the frame's searches spent waits for the next frame with the target already chosen;
// the player stands for that frame.
//
// Reachability probes (exploration marches, a flight's candidates, an exit point): at most
// kProbes in one frame, kProbesEach of them for one player. A decision that needs more takes
// them a few per frame and is made when they are in.
//
// So a burst of decisions (one kid's long march, several players choosing on the same frame)
// is spread over a few frames instead of lengthening one. Counted per frame (Time::frameCount).
#include <cstdint>

#include "engine/time/Time.h"

namespace fb::ai {

struct NavBudget {
  static constexpr int kSearches = 2;    // path searches per frame
  static constexpr int kOptional = 1;    // ... of which optional ones may take this many
  static constexpr int kProbes = 8;      // reachability probes per frame
  static constexpr int kProbesEach = 4;  // ... and at most this many for one player

  uint64_t frame = ~uint64_t{0};
  int searches = 0;
  int probes = 0;

  static NavBudget& Shared() {
    static NavBudget shared;
    return shared;
  }
  // Starts the count afresh when a new frame has begun.
  void Roll() {
    if (frame == Time::frameCount) return;
    frame = Time::frameCount;
    searches = probes = 0;
  }
};

// One player's share of the frame's probes.
struct NavAllowance {
  uint64_t frame = ~uint64_t{0};
  int probes = 0;
};

// Whether a search may run now: a player's own path query (`optional` false) while any of the
// frame's searches is left, an optional one while more than kSearches - kOptional are.
inline bool SearchAllowed(bool optional) {
  NavBudget& b = NavBudget::Shared();
  b.Roll();
  return b.searches < (optional ? NavBudget::kOptional : NavBudget::kSearches);
}

// Counts `n` searches that ran (a remembered answer runs none).
inline void ChargeSearches(uint64_t n) {
  NavBudget& b = NavBudget::Shared();
  b.Roll();
  b.searches += static_cast<int>(n);
}

// Takes one probe from the frame's budget for the player with `allowance`; false when the frame
// has none left for it (the probe waits for the next frame).
inline bool TakeProbe(NavAllowance& allowance) {
  NavBudget& b = NavBudget::Shared();
  b.Roll();
  if (allowance.frame != Time::frameCount) {
    allowance.frame = Time::frameCount;
    allowance.probes = 0;
  }
  if (b.probes >= NavBudget::kProbes || allowance.probes >= NavBudget::kProbesEach) return false;
  ++b.probes;
  ++allowance.probes;
  return true;
}

}  // namespace fb::ai

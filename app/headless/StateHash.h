#pragma once
// StateHash: where a match stands as one number (the match clock, and every character's
// presence, position, caught state and score), taken every 10 s of match time and logged, so two
// plays of the same recording can be compared while they run.
#include <cstdint>
#include <string>
#include <vector>

namespace fb::app {

constexpr double kHashEvery = 10.0;  // seconds of match time between state hashes

struct StateCheck {
  double time = 0;  // match clock, seconds (a multiple of kHashEvery)
  uint64_t hash = 0;
};

// A hash of where the match stands: the match clock, and every character's presence, position,
// caught state and score, in the scene's order. 0 before a match controller exists.
uint64_t HashMatchState();
// Hex text of a hash (16 digits).
std::string HashText(uint64_t h);

// Takes a state hash each time the match clock passes a multiple of kHashEvery (every match
// stepped through MatchDriver has one), and logs it
// ("State hash at 10 s: 9c1f0a3b5d7e2f41"). A clock that goes back (a new match) starts
// over.
class StateHasher {
 public:
  // After every frame; true when a hash was taken (it is hashes().back()).
  bool Update();
  const std::vector<StateCheck>& hashes() const { return _hashes; }
  void Clear() { _hashes.clear(), _next = kHashEvery, _lastClock = 0; }

 private:
  std::vector<StateCheck> _hashes;
  double _next = kHashEvery;
  double _lastClock = 0;
};

}  // namespace fb::app

#pragma once
// MatchRecord: what happened in one match, watched from the game's state after every frame:
// repairs, catches, escapes and stuck computer players, each with its match time and place.
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Ref.h"

namespace fb {
class Character;
}

namespace fb::app {

struct MatchEvent {
  enum class Kind { Repair, Catch, Escape, Stuck };
  Kind kind = Kind::Repair;
  float time = 0;        // the match clock, seconds
  glm::vec3 position{};  // where it happened (world units)
  std::string who;       // the kid caught or escaped, the stuck character, the repaired generator
};

// "repair", "catch", "escape", "stuck".
const char* KindName(MatchEvent::Kind k);

class MatchRecord {
 public:
  // Looks at the game after a frame and records what changed since the last look. Does nothing
  // before a match controller exists.
  void Observe();
  // Called for a stuck computer player (Observe does it from the AIs' stuck counts).
  void AddStuck(float time, const glm::vec3& position, const std::string& who);

  const std::vector<MatchEvent>& events() const { return _events; }
  int Count(MatchEvent::Kind k) const;

 private:
  struct KidSeen {
    Ref<Character> kid;
    bool caught = false;
    bool gone = false;
    glm::vec3 lastPosition{};
  };
  std::vector<MatchEvent> _events;
  std::vector<KidSeen> _kids;
  std::vector<bool> _repaired;
  // Every character of the match with the stuck count of its AI seen so far.
  struct StuckSeen {
    Ref<Character> who;
    int seen = 0;
  };
  std::vector<StuckSeen> _stuck;
};

}  // namespace fb::app

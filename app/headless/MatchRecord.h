#pragma once
// MatchRecord: what happened in one match, watched from the game's state after every frame:
// repairs, catches, escapes, stuck computer players and characters put back on the navigation
// mesh after a fall, each with its match time and place.
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Ref.h"

namespace fb {
class Character;
class GameController;
}  // namespace fb

namespace fb::app {

struct MatchEvent {
  enum class Kind { Repair, Catch, Escape, Stuck, PutBack };
  Kind kind = Kind::Repair;
  float time = 0;        // the match clock, seconds
  glm::vec3 position{};  // where it happened (world units)
  std::string who;       // the kid caught or escaped, the stuck character, the repaired generator,
                         // the character the navigation safety net put back on the mesh
};

// "repair", "catch", "escape", "stuck", "putback".
const char* KindName(MatchEvent::Kind k);

class MatchRecord {
 public:
  // Looks at the game after a frame and records what changed since the last look. Does nothing
  // before a match controller exists; a new controller (the scene reloaded for the next match)
  // starts the record over.
  void Observe();
  // Called for a stuck computer player (Observe does it from the AIs' stuck counts).
  void AddStuck(float time, const glm::vec3& position, const std::string& who);

  const std::vector<MatchEvent>& events() const { return _events; }
  int Count(MatchEvent::Kind k) const;
  // The longest time one character stayed stuck: a run of its stuck events each within `gap`
  // seconds of the one before, from the slowdown that led to the first (the stuck rule fires
  // after `firstDelay` seconds slow) to the last. 0 without stuck events.
  static float LongestStuck(const std::vector<MatchEvent>& events, float gap = 1.0f,
                            float firstDelay = 0.5f);

 private:
  struct KidSeen {
    Ref<Character> kid;
    bool caught = false;
    bool gone = false;
    glm::vec3 lastPosition{};
  };
  Ref<GameController> _match;  // the controller of the match recorded
  std::vector<MatchEvent> _events;
  std::vector<KidSeen> _kids;
  std::vector<bool> _repaired;
  struct AgentSeen {
    Ref<Character> character;
    int putBacks = 0;
  };
  std::vector<AgentSeen> _agents;
  // Every character of the match with the stuck count of its AI seen so far.
  struct StuckSeen {
    Ref<Character> who;
    int seen = 0;
  };
  std::vector<StuckSeen> _stuck;
};

}  // namespace fb::app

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

// A caught kid set free at its cage's release point.
struct MatchRelease {
  float time = 0;        // the match clock, seconds
  glm::vec3 position{};  // where the kid was set down
  std::string who;
};

// The maniac standing still with no kid near: it stays within kStillRadius of where the spell
// began while no kid still in play comes within kStillKidRange.
struct StillSpell {
  static constexpr float kStillRadius = 0.5f;    // world units
  static constexpr float kStillKidRange = 5.0f;  // world units
  float start = 0;                               // match clock at its beginning, seconds
  float seconds = 0;                             // how long it lasted
  glm::vec3 position{};                          // where the maniac stood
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
  const std::vector<MatchRelease>& releases() const { return _releases; }
  // Exits whose opening time ran out (their gates swung open).
  int exitsOpened() const { return _exitsOpened; }
  // The maniac's longest still spell away from every kid (seconds 0 when it never stood still).
  StillSpell longestStill() const;
  int Count(MatchEvent::Kind k) const;
  // The longest time one character stayed stuck: a run of its stuck events each within `gap`
  // seconds of the one before, from the slowdown that led to the first (the stuck rule fires
  // after `firstDelay` seconds slow) to the last. 0 without stuck events.
  static float LongestStuck(const std::vector<MatchEvent>& events, float gap = 1.0f,
                            float firstDelay = 0.5f);

 private:
  void ObserveStill(float now);
  struct KidSeen {
    Ref<Character> kid;
    bool caught = false;
    bool gone = false;
    glm::vec3 lastPosition{};
  };
  Ref<GameController> _match;  // the controller of the match recorded
  std::vector<MatchEvent> _events;
  std::vector<MatchRelease> _releases;
  int _exitsOpened = 0;
  std::vector<bool> _opened;
  StillSpell _still, _longestStill;
  bool _stillOpen = false;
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

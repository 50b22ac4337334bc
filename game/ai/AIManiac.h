#pragma once
// AIManiac: plays the maniac when the player has chosen a kid.
//
// Roams to places it has not visited, notices kids that come near and loses them when they get
// away, chases the known kid with the shortest path, goes to a generator whose repair is worth
// interrupting, stands still for a moment after each catch, and once the exits open knows every
// kid and roams between the exits. The catching itself is the Maniac component's; this only
// brings the maniac close. The match controller destroys this component when the player takes
// the maniac.
//
// Each frame while `gameStarted` is set: SelectTaskModule, SelectTargetModule,
// PathCalculationModule, MotionModule, AntiStuckModule, CheckTaskModule.
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/nav/NavAgent.h"
#include "engine/nav/NavPath.h"
#include "game/ai/AIDebugDraw.h"

namespace fb {

class Character;
class Generator;

class AIManiac : public Behaviour {
 public:
  enum class Task : int { SearchKids = 0, GoToGenerator = 1, GoToKid = 2, Wait = 3 };

  static constexpr float kWaitAfterCatch = 1.2f;  // seconds of standstill after each catch

  // ---- navigation state (the same fields, in the same order, as AIKid) ----
  Ref<Character> character;       // the maniac this AI steers; set in the scene
  Ref<NavAgent> agent;            // path queries from the character's position; set in the scene
  std::unique_ptr<NavPath> path;  // the path being followed; made in Start
  std::unique_ptr<NavPath> pathTester;  // scratch for probe queries; never followed; made in Start
  int pathInd = 0;                      // index of the corner of `path` being steered for
  Ref<GameObject> target;       // the "Target" marker: the current destination; made in StartGame
  glm::vec3 targetPoint{0.0f};  // destination of the path query, copied from the marker
  bool havePath = false;        // clearing it makes the next run choose a target and query
  bool queryWaits = false;      // the path query waits for room in a frame's searches (AIBudget.h)
  glm::vec3 prevDir{0.0f};      // smoothed heading handed to the character; unit length
  float rotationError = 0.0f;   // wander angle about the vertical axis, degrees
  float stuckTimer = 0.0f;      // seconds the measured speed has stayed below half speed
  int stuckCount = 0;           // times the stuck rule has dropped the path (each logs "Stuck")
  float motionSpeed = 0.0f;     // smoothed measured speed, units/s; reset at every new path
  glm::vec3 prevPos{0.0f};      // character position at the previous stuck check
  std::vector<glm::vec3> exploredPoints;  // positions at reached corners; read by roaming

  // ---- maniac state ----
  Ref<Character> targetKid;        // the kid being chased, or none
  float kidDetectDistance = 5.5f;  // notice under this; lose beyond 1.5x
  bool canExit = false;            // set by the match controller once the exits open
  float waitTimer = 0.0f;          // seconds of standstill left after a catch
  float waitAfterCatch =
      kWaitAfterCatch;  // the standstill a catch starts; a difficulty level may change it
  bool knowsKidsAtExit =
      true;  // once the exits open, every kid is known for good (a level may clear it)
  Task task = Task::SearchKids;
  std::vector<Ref<Generator>> knownGenerators;  // every generator not yet repaired
  std::vector<Ref<Character>> unknownKids;      // kids not noticed right now
  std::vector<Ref<Character>> knownKids;        // kids noticed right now
  bool gameStarted = false;
  Ref<Generator> targetGenerator;  // chosen by the last task choice, or none
  bool log = false;                // information lines from task choice and path queries
  std::string info;                // task choice
  std::string info2;               // generator assessment

  void Start();
  void Update();
  void OnDestroy();

  // Called by the match controller when a match starts with the player as a kid, after the
  // player's kid has joined the controller's `kids`.
  void StartGame();
  // Handler of the Maniac component's onKidCatched: forget the kid (it goes on the unknown
  // list, once) and stand still a moment.
  void OnKidCatched(Character* kid);
  // Whether a generator's repair has gone far enough, for its distance, to be worth a visit.
  bool ShouldCheckGenerator(const Generator& g) const;
  // Length of the path to `point` plus the gap from `point` to the path's first corner; the
  // largest float when no path is found.
  float PathLength(const glm::vec3& point);

  void SelectTaskModule();
  void SelectTargetModule();
  void PathCalculationModule();
  void MotionModule();
  void AntiStuckModule();
  void CheckTaskModule();

  // A step of a random walk: `from` moved a fraction (1 - e^(-speed/2)) of the way toward a
  // uniform draw in [min, max]. Returns `from` unchanged (and draws nothing) for speed <= 0.
  float BrownianMotion(float from, float min, float max, float speed);

  // What a debug overlay draws for the maniac (see AIDebugDraw).
  AIDebugDraw DebugDraw() const;

  static const char* TaskName(Task t);

  // A measured way to a kid stays good for this many frames: the chase compares the kids by
  // lengths taken over the last few frames, one new measurement at most per frame (the frame's
  // budget, AIBudget.h), instead of measuring every known kid on the frame it chooses.
  static constexpr uint64_t kLengthFrames = 6;
  // The remembered length of the way to `kid` when it is still good, else a new measurement
  // when the frame's searches allow one, else the last one taken; false when the kid was never
  // measured (it is left out of this choice).
  bool LengthTo(const Ref<Character>& kid, float& length);

 private:
  struct KidLength {
    Ref<Character> kid;
    float length = 0.0f;
    uint64_t frame = 0;
  };
  void RememberLength(const Ref<Character>& kid, float length);

  // The Maniac component whose onKidCatched holds our handler, so it can be taken out again.
  RefBase _catchSource;
  std::vector<KidLength> _lengths;  // the last measured way to each kid
};

}  // namespace fb

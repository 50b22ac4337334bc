#pragma once
// AIKid: plays one computer kid.
//
// Explores the map to discover generators, walks to the nearest one it knows so that standing
// beside it repairs it, flees when the maniac comes near (avoiding for a while the generator it
// was heading for when the maniac was close to that too), and walks to the nearest exit once
// the exits open. It only ever hands its character a heading (Character::ApplyInput) or stops
// it; the path pipeline it shares with AIManiac lives in game/ai/AINavigation.h.
//
// Each frame while `gameStarted` is set and the character is not caught: SelectTaskModule,
// SelectTargetModule, PathCalculationModule, MotionModule, AntiStuckModule, CheckTaskModule,
// then the avoidance countdown.
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/nav/NavAgent.h"
#include "engine/nav/NavPath.h"
#include "game/ai/AIBudget.h"
#include "game/ai/AIDebugDraw.h"

namespace fb {

class Character;
class Generator;
class Goal;

class AIKid : public Behaviour {
 public:
  enum class Task : int {
    None = 0,
    SearchGenerator = 1,
    GoToGenerator = 2,
    EscapeFromManiac = 3,
    GoToExit = 4
  };

  // Exploration gives up on a direction after this many failed probes in a row ...
  static constexpr int kExploreMissLimit = 5;
  // ... or after this many probes in all, so a mesh whose queries succeed far away cannot keep
  // the march going for ever.
  static constexpr int kExploreProbeLimit = 100;
  // A march that ends this close (units) while further direction draws are left is not taken:
  // the next draw that the reference admits is marched instead. Along a wall or in a corner,
  // half of the directions admitted lead into the wall, and taking those sends a kid to and fro
  // on the spot for many seconds.
  static constexpr float kShortMarch = 3.0f;
  static constexpr float kAvoidSeconds = 5.0f;

  // ---- navigation state (the same fields, in the same order, as AIManiac) ----
  Ref<Character> character;       // the kid this AI steers; set in the scene
  Ref<NavAgent> agent;            // path queries from the character's position; set in the scene
  std::unique_ptr<NavPath> path;  // the path being followed; made in Start
  std::unique_ptr<NavPath> pathTester;  // scratch for probe queries; never followed; made in Start
  int pathInd = 0;                      // index of the corner of `path` being steered for
  Ref<GameObject> target;       // the "Target" marker: the current destination; made in Start
  glm::vec3 targetPoint{0.0f};  // destination of the path query, copied from the marker
  bool havePath = false;        // clearing it makes the next run choose a target and query
  bool queryWaits = false;      // the path query waits for room in a frame's searches (AIBudget.h)
  glm::vec3 prevDir{0.0f};      // smoothed heading handed to the character; unit length
  float rotationError = 0.0f;   // wander angle about the vertical axis, degrees
  float stuckTimer = 0.0f;      // seconds the measured speed has stayed below half speed
  int stuckCount = 0;           // times the stuck rule has dropped the path (each logs "Stuck")
  float motionSpeed = 0.0f;     // smoothed measured speed, units/s; reset at every new path
  glm::vec3 prevPos{0.0f};      // character position at the previous stuck check
  std::vector<glm::vec3> exploredPoints;  // character positions at reached corners (not read here)

  // ---- kid state ----
  Ref<Character> maniac;  // the maniac's character, taken from the match controller
  float maniacDetectDistance =
      6.0f;              // flee under this; flight ends beyond 2x; discovery under 1.5x
  bool canExit = false;  // set by the match controller once the exits open
  Task task = Task::None;
  std::vector<Ref<Generator>> knownGenerators;        // discovered, not repaired, not avoided
  std::vector<Ref<Generator>> unknownGenerators;      // not yet discovered
  std::vector<Ref<Generator>> compromitedGenerators;  // avoided after a flight; parallel to timers
  std::vector<float> timers;                          // seconds of avoidance left, same index
  std::vector<Ref<Goal>> exits;                       // every exit of the map
  bool gameStarted = false;
  Ref<Generator> targetGenerator;       // the generator last chosen as the walking target
  Ref<Generator> compromisedGenerator;  // becomes avoided when the current flight ends, or none
  glm::vec3 prevSearchDir{
      0.0f};          // reference for the next exploration; zero after one that went nowhere
  bool log = false;   // one information line per frame from the task choice
  std::string info;   // generator choice
  std::string info2;  // last path query
  std::string info3;  // motion module

  void Start();
  void Update();

  // Called by the match controller when the match starts: fills the generator and exit lists
  // and lets the pipeline run from the next frame.
  void StartGame();

  void SelectTaskModule();
  void SelectTargetModule();
  void PathCalculationModule();
  void MotionModule();
  void AntiStuckModule();
  void CheckTaskModule();
  // Counts down the avoidance timers; a generator whose time is up is known again.
  void AvoidanceCountdown();

  // A step of a random walk: `from` moved a fraction (1 - e^(-speed/2)) of the way toward a
  // uniform draw in [min, max]. Returns `from` unchanged (and draws nothing) for speed <= 0.
  float BrownianMotion(float from, float min, float max, float speed);

  // What a debug overlay draws for this kid (see AIDebugDraw).
  AIDebugDraw DebugDraw() const;

  static const char* TaskName(Task t);

  // The known generator nearest to `pos` (the earlier on equal distances); none when none is
  // known.
  Ref<Generator> NearestKnownGenerator(const glm::vec3& pos) const;

  // Whether a target decision is still being made: its probes are taken a few per frame (see
  // ai::NavBudget), and until they are in the kid stands and queries no path.
  bool Deciding() const { return _plan.task != Task::None; }

 private:
  // A decision in the making: the task it is for (None: no decision pending) and where its
  // probes have got to. An exploration march: the direction draw, the direction, the next probe
  // point, the best point so far, the misses in a row and the probes of this direction. A
  // flight: the candidate to test next (draw -1 is the first, then k = 0, 1, ...) and the
  // directions away from the maniac and across.
  struct Plan {
    Task task = Task::None;
    glm::vec3 origin{0.0f};
    int draw = 0;
    glm::vec3 r{0.0f}, q{0.0f}, best{0.0f};
    int misses = 0, probes = 0;
    glm::vec3 candidate{0.0f}, away{0.0f}, side{0.0f};
  };
  void StartMarch(const glm::vec3& pos);
  void NextDirection();
  void ContinueMarch();
  void StartFlight(const glm::vec3& pos);
  void ContinueFlight();

  Plan _plan;
  ai::NavAllowance _allowance;

  // Set while the character is caught: the pipeline is paused, and the kid is released
  // somewhere else (a cage's release point), far from the path it was following.
  bool _caught = false;
};

}  // namespace fb

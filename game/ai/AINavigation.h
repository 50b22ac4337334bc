#pragma once
// The path pipeline shared by AIKid and AIManiac: path query, path following with its wander
// and smoothing, unsticking, and the random walk. Both classes declare the same navigation
// fields (character through exploredPoints); these templates work on either, and each class
// keeps its own differences (log lines, feelers, diagnostics) in its own module functions.
#include <algorithm>
#include <cmath>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/log/Log.h"
#include "engine/math/Math.h"
#include "engine/nav/NavAgent.h"
#include "engine/nav/NavMeshSystem.h"
#include "engine/nav/NavPath.h"
#include "engine/random/Random.h"
#include "engine/time/Time.h"
#include "game/ai/AIBudget.h"
#include "game/ai/AIDebugDraw.h"
#include "game/ai/AIDiagnostics.h"
#include "game/core/Character.h"

namespace fb::ai {

// A corner closer than this counts as reached, and a fresh path whose first corner is this
// close starts at the next one.
inline constexpr float kCornerReach = 0.2f;
// Factor of the frame time by which the heading turns toward the wanted direction.
inline constexpr float kHeadingSmoothing = 5.0f;
// The wander angle may drift up to this many degrees per unit of distance to the corner.
inline constexpr float kWanderPerUnit = 15.0f;
// ... but never more than a right angle either way: beyond it the character would walk away
// from its corner, and on a long straight leg (20 units and more across the map) the wander
// grew so wide that characters ran sideways into the walls beside their way.
inline constexpr float kMaxWander = 90.0f;
inline constexpr float kWanderSpeed = 0.2f;
// Below this fraction of the character's speed the character counts as not moving.
inline constexpr float kStuckSpeedFraction = 0.5f;
inline constexpr float kStuckSeconds = 0.5f;

// `from` moved a fraction of the way toward a uniform draw in [min, max]; see AIKid.h.
inline float BrownianMotion(float from, float min, float max, float speed) {
  if (speed > 0)
    return from + (1.0f - std::exp(-speed / 2.0f)) * Random::Range(min - from, max - from);
  return from;
}

inline glm::vec3 Position(const Behaviour& b) { return b.transform().position(); }

// A query from the agent into `out`; an absent agent finds nothing. The searches it runs are
// counted in the frame's budget (see AIBudget.h).
inline bool Query(const Ref<NavAgent>& agent, const glm::vec3& to, NavPath& out) {
  if (!agent) {
    out.Clear();
    return false;
  }
  NavMeshSystem* nav = agent->scene() ? agent->scene()->GetSystem<NavMeshSystem>() : nullptr;
  const uint64_t before = nav ? nav->searchCount() : 0;
  const bool found = agent->CalculatePath(to, out);
  if (nav) ChargeSearches(nav->searchCount() - before);
  return found;
}

// Horizontal distance under which a path's end counts as the point it was asked for (the
// query snaps the point onto the mesh's surface; only its height may differ).
inline constexpr float kOnMesh = 0.001f;

// Whether `path` ends at `p`, seen from above: `p` lies on the mesh, not beside it.
inline bool EndsAt(const NavPath& path, const glm::vec3& p) {
  if (path.corners.empty()) return false;
  const glm::vec3 d = path.corners.back() - p;
  return d.x * d.x + d.z * d.z <= kOnMesh * kOnMesh;
}

// Whether a query from the agent to `to` would succeed, without building the path; an absent
// agent reaches nothing. For the probes that only need the answer (marches, flights).
inline bool Reachable(const Ref<NavAgent>& agent, const glm::vec3& to) {
  return agent && agent->IsReachable(to);
}

// Start: fresh paths, heading and stuck reference from the character as it stands.
template <class AI>
void StartNavigation(AI& ai) {
  ai.path = std::make_unique<NavPath>();
  ai.pathTester = std::make_unique<NavPath>();
  ai.prevDir = ai.character->transform().forward();
  ai.prevPos = Position(*ai.character);
}

// The marker: an empty root object named "Target" at the world origin, one per AI.
template <class AI>
void MakeMarker(AI& ai) {
  ai.target = ai.scene()->CreateGameObject("Target");
}

template <class AI>
void SetMarker(AI& ai, const glm::vec3& p) {
  if (ai.target) ai.target->transform().SetPosition(p);
}

template <class AI>
glm::vec3 MarkerPosition(const AI& ai) {
  return ai.target ? ai.target->transform().position() : ai.targetPoint;
}

// Path calculation, step 1: the destination follows the marker.
template <class AI>
void CopyMarker(AI& ai) {
  if (ai.target) ai.targetPoint = ai.target->transform().position();
}

// Whether `ai` formats its diagnostic texts this frame (see AIDiagnostics).
template <class AI>
bool WantsTexts(const AI& ai) {
  return ai.log || AIDiagnostics::shown;
}

// Path calculation, steps 3 to 6: queries only when no path is held. Returns whether it
// queried; the diagnostic text goes into `text` when one is given.
//
// With the frame's searches spent (AIBudget.h) it does not query: the target stays chosen
// (`queryWaits` is set; the class's target choice then leaves it alone) and the query is made
// in a later frame.
template <class AI>
bool QueryPathIfNeeded(AI& ai, std::string* text) {
  if (ai.havePath) return false;
  const glm::vec3 pos = Position(*ai.character);
  // A destination put where the character stands (a kid at its generator, the maniac in a
  // generator's range, a kid at its exit) needs no path: the query's path would be finished at
  // once, after a step along the heading, and the choice and the query would come again in the
  // next frames. The character stays where it is. (A destination merely near, such as the
  // point just inside a generator's range, is still walked to.)
  if (ai.targetPoint == pos) {
    ai.queryWaits = false;
    return false;
  }
  ai.queryWaits = !SearchAllowed(false);
  if (ai.queryWaits) return false;
  ai.havePath = Query(ai.agent, ai.targetPoint, *ai.path);
  ai.pathInd = 0;
  ai.motionSpeed = ai.character->moveSpeed;
  const auto& corners = ai.path->corners;
  if (!corners.empty() && math::Distance(corners[0], pos) < kCornerReach) ai.pathInd = 1;
  if (text)
    *text = "Calculate path to " + ToText(ai.targetPoint) + " " + ToText(ai.havePath) + " " +
            ToText(static_cast<int>(corners.size()));
  return true;
}

// What the motion module hands back to its class for the class's own diagnostics.
struct MotionTrace {
  bool finished = false;   // no path object, or past the last corner
  bool following = false;  // a path was followed this frame
  bool reached = false;
  glm::vec3 heading{0.0f};
};

// The motion module. `cornerShiftMax` bounds the sideways shift tried on the next corner;
// `feelers(rotationError)` may nudge the wander angle before it is applied.
template <class AI, class Feelers>
MotionTrace FollowPath(AI& ai, float cornerShiftMax, Feelers&& feelers) {
  MotionTrace trace;
  const int count = ai.path ? static_cast<int>(ai.path->corners.size()) : 0;
  trace.finished = !ai.path || ai.pathInd >= count;
  if (trace.finished) ai.havePath = false;
  if (!ai.havePath) {
    ai.character->StopMove();
    return trace;
  }
  trace.following = true;
  Character& ch = *ai.character;
  const float dt = Time::deltaTime;
  auto& corners = ai.path->corners;
  const glm::vec3 pos = Position(ch);
  const glm::vec3 c = corners[static_cast<size_t>(ai.pathInd)];
  glm::vec3 d = c - pos;
  const float m = glm::length(d);
  trace.reached = m < kCornerReach || m <= ch.moveSpeed * dt;
  if (trace.reached) {
    ++ai.pathInd;
    // Shift the next corner sideways a little so that characters do not all hug the same
    // line; the destination (the last corner) stays where it is.
    if (ai.pathInd < count - 1) {
      const glm::vec3 n = corners[static_cast<size_t>(ai.pathInd)];
      const glm::vec3 n2 = corners[static_cast<size_t>(ai.pathInd) + 1];
      const glm::vec3 e = n2 - c;
      const glm::vec3 side = math::Normalized(glm::vec3(-e.z, 0.0f, e.x));
      const glm::vec3 p = n + side * Random::Range(0.1f, cornerShiftMax);
      // Two corners mean a straight walk: only then is the shifted point safe to steer for.
      // The walk must also end at the point itself: a point off the mesh (in the clearance
      // round a wall, or in the wall) still gets a path, to where it snaps onto the mesh, and
      // steering for the point itself would press the character into the wall.
      // The probe is optional: without room in the frame's searches the corner stays as it was.
      if (SearchAllowed(true) && Query(ai.agent, p, *ai.pathTester) &&
          ai.pathTester->corners.size() <= 2 && EndsAt(*ai.pathTester, p))
        corners[static_cast<size_t>(ai.pathInd)] = p;
    }
    d = ch.transform().forward();
    ai.exploredPoints.push_back(pos);
  } else {
    d = math::Normalized(d);
  }
  const float wander = std::min(kWanderPerUnit * m, kMaxWander);
  ai.rotationError = BrownianMotion(ai.rotationError, -wander, wander, kWanderSpeed);
  feelers(ai.rotationError);
  d = math::AngleAxis(ai.rotationError, glm::vec3(0, 1, 0)) * d;
  const glm::quat q = math::FromToRotation(ai.prevDir, d);
  const glm::quat partial = math::Lerp(glm::quat(1, 0, 0, 0), q, kHeadingSmoothing * dt);
  const glm::vec3 h = partial * ai.prevDir;
  ai.prevDir = h;
  trace.heading = h;
  ch.ApplyInput(h);
  return trace;
}

// After the character was moved while the pipeline did not run: the held path no longer starts
// where the character stands, so it is dropped (the next run queries a new one), and the stuck
// check starts from the new place.
template <class AI>
void Resume(AI& ai) {
  ai.havePath = false;
  ai.queryWaits = false;
  ai.prevPos = Position(*ai.character);
  ai.stuckTimer = 0;
}

// The stuck rule. Returns true when it dropped the path this frame.
template <class AI>
bool CheckStuck(AI& ai) {
  const float dt = Time::deltaTime;
  if (!ai.havePath || !(dt > 0)) return false;
  const glm::vec3 pos = Position(*ai.character);
  const float m = glm::length(pos - ai.prevPos);
  ai.motionSpeed = 0.8f * ai.motionSpeed + 0.2f * m / dt;
  ai.prevPos = pos;
  if (ai.motionSpeed < kStuckSpeedFraction * ai.character->moveSpeed) {
    ai.stuckTimer += dt;
    if (ai.stuckTimer > kStuckSeconds) {
      ai.havePath = false;
      return true;
    }
  } else {
    ai.stuckTimer = 0;
  }
  return false;
}

template <class AI>
AIDebugDraw MakeDebugDraw(const AI& ai) {
  AIDebugDraw d;
  if (ai.character) d.position = Position(*ai.character);
  d.heading = ai.prevDir;
  if (ai.havePath && ai.path && ai.pathInd >= 0 &&
      ai.pathInd < static_cast<int>(ai.path->corners.size())) {
    d.followingPath = true;
    d.corner = ai.path->corners[static_cast<size_t>(ai.pathInd)];
  }
  return d;
}

}  // namespace fb::ai

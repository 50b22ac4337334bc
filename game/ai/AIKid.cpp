#include "game/ai/AIKid.h"

#include <algorithm>
#include <cmath>

#include "engine/log/Log.h"
#include "engine/math/Math.h"
#include "engine/random/Random.h"
#include "engine/time/Time.h"
#include "game/ai/AINavigation.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "game/core/GeneratorController.h"
#include "game/objectives/Generator.h"
#include "game/objectives/Goal.h"
#include "game/objectives/GoalManager.h"

namespace fb {

namespace {

constexpr float kCornerShiftMax = 0.5f;
// Exploration directions are drawn until one leaves 15 to 90 degrees from the reference, at
// most this many times (then the last draw stands).
constexpr int kDirectionDraws = 11;
constexpr float kMinTurn = 15.0f;
constexpr float kMaxTurn = 90.0f;
// The flight aims this far from the kid, away from the maniac, shortened when unreachable.
constexpr float kFlightReach = 3.0f;
constexpr float kFlightSpread = 1.5f;
constexpr int kFlightQueries = 20;
// Where a kid stands to repair: this far from the generator, on its own side ...
constexpr float kRepairStand = 0.35f;
// ... and when it is already this close, it stays where it is.
constexpr float kAtGenerator = 0.36f;
constexpr float kAtExit = 0.3f;

// Angle between two directions in degrees; 0 when either is (nearly) zero.
float AngleBetween(const glm::vec3& a, const glm::vec3& b) {
  float denom = std::sqrt(glm::dot(a, a) * glm::dot(b, b));
  if (denom < 1e-15f) return 0.0f;
  float c = std::clamp(glm::dot(a, b) / denom, -1.0f, 1.0f);
  return glm::degrees(std::acos(c));
}

template <class T>
bool Contains(const std::vector<Ref<T>>& list, const Ref<T>& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

template <class T>
void RemoveFirst(std::vector<Ref<T>>& list, const Ref<T>& item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);
}

}  // namespace

const char* AIKid::TaskName(Task t) {
  switch (t) {
    case Task::None: return "None";
    case Task::SearchGenerator: return "SearchGenerator";
    case Task::GoToGenerator: return "GoToGenerator";
    case Task::EscapeFromManiac: return "EscapeFromManiac";
    case Task::GoToExit: return "GoToExit";
  }
  return "None";
}

float AIKid::BrownianMotion(float from, float min, float max, float speed) {
  return ai::BrownianMotion(from, min, max, speed);
}

AIDebugDraw AIKid::DebugDraw() const { return ai::MakeDebugDraw(*this); }

void AIKid::Start() {
  ai::StartNavigation(*this);
  ai::MakeMarker(*this);
}

void AIKid::StartGame() {
  gameStarted = true;
  if (GameController::instance) maniac = GameController::instance->maniac;
  if (GeneratorController::instance)
    for (const auto& g : GeneratorController::instance->generatorsList)
      unknownGenerators.push_back(g);
  if (GoalManager::instance)
    for (const auto& e : GoalManager::instance->goalList) exits.push_back(e);
}

void AIKid::Update() {
  if (!gameStarted || !character) return;
  if (character->IsDead()) {
    _caught = true;
    return;
  }
  if (_caught) {
    // Released: the path held from before the catch starts where the kid was caught, and its
    // next corner usually lies behind walls from the release point. Plan afresh from here
    // (task, lists and target stay), with the stuck check measuring from here too.
    _caught = false;
    ai::Resume(*this);
    _plan = Plan{};  // a decision begun where it was caught does not hold here
  }
  const Task entry = task;
  SelectTaskModule();
  if (task != entry) queryWaits = false;  // a target chosen for another task does not hold
  SelectTargetModule();
  PathCalculationModule();
  MotionModule();
  AntiStuckModule();
  CheckTaskModule();
  AvoidanceCountdown();
}

void AIKid::SelectTaskModule() {
  const Task entry = task;
  const glm::vec3 pos = ai::Position(*character);
  const float d = maniac ? math::Distance(pos, ai::Position(*maniac)) : math::kMaxFloat;
  if (log)
    Log::Info(std::string(TaskName(task)) + " " + ToText(canExit) + " " + ToText(d) + " " +
              ToText(d < maniacDetectDistance));

  if (canExit) {
    task = Task::GoToExit;
    if (entry != Task::GoToExit) havePath = false;
    return;
  }

  if (task == Task::EscapeFromManiac) {
    if (!(d > 2.0f * maniacDetectDistance)) return;
    task = Task::None;
  } else if (d < maniacDetectDistance) {
    // Nearly done: stay if the missing repair takes less than the maniac needs to get here,
    // plus a second.
    if (task == Task::GoToGenerator && targetGenerator && !targetGenerator->repaired() &&
        targetGenerator->healthMax - targetGenerator->health() < d / maniac->moveSpeed + 1.0f)
      return;
    havePath = false;
    task = Task::EscapeFromManiac;
    compromisedGenerator = nullptr;
    if (targetGenerator && math::Distance(ai::Position(*targetGenerator), ai::Position(*maniac)) <
                               maniacDetectDistance)
      compromisedGenerator = targetGenerator;
    return;
  }

  // A known generator wins over exploring. A kid already on its way to a generator keeps its
  // path while that generator is still the nearest it knows: the way there stays valid, and
  // asking for it afresh every frame (the approach point moves a little with the kid) cost a
  // full search per kid and frame. It plans anew when another generator has become nearer
  // (or its own was repaired and forgotten), at the end of the path, or when stuck.
  const Task t = !knownGenerators.empty()     ? Task::GoToGenerator
                 : !unknownGenerators.empty() ? Task::SearchGenerator
                                              : task;
  task = t;
  if (t != entry) havePath = false;
  if (t == Task::GoToGenerator && !(NearestKnownGenerator(pos) == targetGenerator))
    havePath = false;
  if (entry == Task::EscapeFromManiac && compromisedGenerator &&
      Contains(knownGenerators, compromisedGenerator)) {
    RemoveFirst(knownGenerators, compromisedGenerator);
    compromitedGenerators.push_back(compromisedGenerator);
    timers.push_back(kAvoidSeconds);
  }
}

Ref<Generator> AIKid::NearestKnownGenerator(const glm::vec3& pos) const {
  Ref<Generator> nearest;
  float best = math::kMaxFloat;
  for (const auto& g : knownGenerators) {
    const float m = glm::length(pos - ai::Position(*g));  // as the target choice measures
    if (m < best) {
      best = m;
      nearest = g;
    }
  }
  return nearest;
}

void AIKid::SelectTargetModule() {
  // A decision of another task (the task changed while its probes were being worked through)
  // is dropped; this task decides afresh.
  if (_plan.task != Task::None && _plan.task != task) _plan = Plan{};
  if (havePath || queryWaits) return;
  const glm::vec3 pos = ai::Position(*character);
  switch (task) {
    case Task::SearchGenerator:
      if (_plan.task != task) StartMarch(pos);
      ContinueMarch();
      break;
    case Task::EscapeFromManiac:
      if (_plan.task != task) StartFlight(pos);
      ContinueFlight();
      break;
    case Task::GoToGenerator: {
      const bool texts = ai::WantsTexts(*this);
      if (texts) info.clear();
      float best = math::kMaxFloat;
      for (const auto& g : knownGenerators) {
        const glm::vec3 gp = ai::Position(*g);
        const glm::vec3 v = pos - gp;
        const float m = glm::length(v);
        if (m < best) {
          targetPoint = gp + math::Normalized(v) * kRepairStand;
          ai::SetMarker(*this, targetPoint);
          targetGenerator = g;
          if (texts) info = "Here1 " + ToText(m) + " " + ToText(ai::MarkerPosition(*this));
          best = m;
        }
      }
      if (best <= kAtGenerator) {
        targetPoint = pos;
        ai::SetMarker(*this, pos);
        if (texts) info += " | Here2 " + ToText(best);
      }
      break;
    }
    case Task::GoToExit: {
      if (exits.empty()) {
        targetPoint = pos;
        ai::SetMarker(*this, pos);
        break;
      }
      const Goal* nearest = nullptr;
      float best = math::kMaxFloat;
      for (const auto& e : exits) {
        const float m = math::Distance(pos, ai::Position(*e));
        if (m < best) {
          best = m;
          nearest = e.get();
        }
      }
      targetPoint = ai::Position(*nearest);
      if (nearest->exitPoint) {
        // The exit point's probe waits for room in the frame's budget; till then the kid
        // stands and decides.
        if (!ai::TakeProbe(_allowance)) {
          _plan.task = task;
          break;
        }
        _plan.task = Task::None;
        const glm::vec3 exitPoint = nearest->exitPoint->transform().position();
        if (ai::Reachable(agent, exitPoint)) targetPoint = exitPoint;
      }
      if (math::Distance(targetPoint, pos) < kAtExit) targetPoint = pos;
      ai::SetMarker(*this, targetPoint);
      break;
    }
    case Task::None: break;
  }
}

void AIKid::StartMarch(const glm::vec3& pos) {
  _plan = Plan{};
  _plan.task = Task::SearchGenerator;
  _plan.origin = pos;
  _plan.draw = -1;
  NextDirection();
}

void AIKid::NextDirection() {
  // Directions are drawn until one leaves at 15 to 90 degrees from the reference; the last
  // draw stands whatever its angle.
  for (++_plan.draw; _plan.draw < kDirectionDraws; ++_plan.draw) {
    const float a = glm::radians(Random::Range(0.0f, 360.0f));
    _plan.r = glm::vec3(std::sin(a), 0.0f, std::cos(a));
    const float angle = AngleBetween(_plan.r, prevSearchDir);
    if ((angle >= kMinTurn && angle <= kMaxTurn) || _plan.draw == kDirectionDraws - 1) break;
  }
  // March out along r while the mesh answers; the last point that answered is the goal.
  _plan.q = _plan.best = _plan.origin;
  _plan.misses = _plan.probes = 0;
}

void AIKid::ContinueMarch() {
  const glm::vec3& pos = _plan.origin;
  for (;;) {
    if (_plan.misses >= kExploreMissLimit || _plan.probes >= kExploreProbeLimit) {
      const bool last = _plan.draw >= kDirectionDraws - 1;
      if (last || math::Distance(_plan.best, pos) > kShortMarch) break;
      NextDirection();
      continue;
    }
    if (!ai::TakeProbe(_allowance)) return;  // the rest of the march next frame
    if (ai::Reachable(agent, _plan.q)) {
      _plan.best = _plan.q;
      _plan.misses = 0;
    } else {
      ++_plan.misses;
    }
    _plan.q += _plan.r;
    ++_plan.probes;
  }
  const glm::vec3 r = _plan.r, best = _plan.best;
  _plan = Plan{};
  if (math::Distance(best, pos) > 1.0f) {
    prevSearchDir = -r;  // next time leave at an angle from the way back
  } else {
    prevDir = r;
    // A reference that led nowhere is dropped: in a corner whose open side lies more than 90
    // degrees from it, every direction it admits would go nowhere for the rest of the match.
    prevSearchDir = glm::vec3(0.0f);
  }
  targetPoint = best;
  ai::SetMarker(*this, best);
}

void AIKid::StartFlight(const glm::vec3& pos) {
  _plan = Plan{};
  _plan.task = Task::EscapeFromManiac;
  _plan.origin = pos;
  _plan.away = math::Normalized(pos - ai::Position(*maniac));
  _plan.side = glm::vec3(_plan.away.z, 0.0f, -_plan.away.x);
  _plan.candidate =
      pos + _plan.away * kFlightReach + _plan.side * Random::Range(-kFlightSpread, kFlightSpread);
  _plan.draw = -1;  // the first candidate; then k = 0, 1, ...
}

void AIKid::ContinueFlight() {
  // Shorter and shorter, ending a little toward the maniac's side; the last is untested.
  while (_plan.draw < kFlightQueries - 1) {
    if (!ai::TakeProbe(_allowance)) return;  // the other candidates next frame
    if (ai::Reachable(agent, _plan.candidate)) break;
    const int k = ++_plan.draw;
    const float along = kFlightReach * (1.0f - static_cast<float>(k) / 15.0f);
    _plan.candidate = _plan.origin + _plan.away * along +
                      _plan.side * Random::Range(-kFlightSpread, kFlightSpread);
  }
  const glm::vec3 candidate = _plan.candidate;
  _plan = Plan{};
  targetPoint = candidate;
  ai::SetMarker(*this, candidate);
  Log::Error("Escape from maniac", character.get());
}

void AIKid::PathCalculationModule() {
  ai::CopyMarker(*this);
  // No path while a decision is still being made: the kid stands until its target is in.
  if (Deciding()) return;
  ai::QueryPathIfNeeded(*this, ai::WantsTexts(*this) ? &info2 : nullptr);
}

void AIKid::MotionModule() {
  ai::MotionTrace t = ai::FollowPath(*this, kCornerShiftMax, [](float&) {});
  if (!ai::WantsTexts(*this)) return;
  info3 = ToText(t.finished);
  if (t.following) {
    info3 += ' ';
    info3 += ToText(t.reached);
    info3 += ' ';
    info3 += ToText(t.heading);
  }
}

void AIKid::AntiStuckModule() {
  // Logged like the maniac's, so that a kid that keeps running into something shows in the log.
  if (ai::CheckStuck(*this)) {
    ++stuckCount;
    Log::Error("Stuck", character.get());
  }
}

void AIKid::CheckTaskModule() {
  const glm::vec3 pos = ai::Position(*character);
  const float discover = 1.5f * maniacDetectDistance;
  for (size_t i = 0; i < unknownGenerators.size();) {
    const Ref<Generator>& g = unknownGenerators[i];
    if (!g) {
      unknownGenerators.erase(unknownGenerators.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (math::Distance(ai::Position(*g), pos) < discover) {
      knownGenerators.push_back(g);
      unknownGenerators.erase(unknownGenerators.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  std::erase_if(knownGenerators, [](const Ref<Generator>& g) { return g->repaired(); });
}

void AIKid::AvoidanceCountdown() {
  for (size_t i = 0; i < timers.size();) {
    timers[i] -= Time::deltaTime;
    if (timers[i] <= 0) {
      timers.erase(timers.begin() + static_cast<std::ptrdiff_t>(i));
      knownGenerators.push_back(compromitedGenerators[i]);
      compromitedGenerators.erase(compromitedGenerators.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

}  // namespace fb

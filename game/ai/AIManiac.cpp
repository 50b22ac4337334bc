#include "game/ai/AIManiac.h"

#include <algorithm>

#include "engine/log/Log.h"
#include "engine/math/Math.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RigidBody.h"
#include "engine/random/Random.h"
#include "engine/time/Time.h"
#include "game/ai/AINavigation.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "game/core/GeneratorController.h"
#include "game/core/Maniac.h"
#include "game/objectives/Generator.h"
#include "game/objectives/Goal.h"
#include "game/objectives/GoalManager.h"

namespace fb {

namespace {

constexpr float kCornerShiftMax = 0.3f;
// Roaming draws integer offsets in [-30, 30) on each axis ...
constexpr int kRoamRange = 30;
// ... and prefers points at least this far from every place it has already been ...
constexpr float kVisitedRadius = 4.0f;
constexpr int kRoamTests = 10;
// ... forgetting the record once it grows past this.
constexpr size_t kVisitedLimit = 200;
// Feelers: two rays from a unit above the maniac, a little to each side of straight ahead.
constexpr float kFeelerHeight = 1.0f;
constexpr float kFeelerSpread = 0.2f;
constexpr float kFeelerLength = 2.0f;
constexpr float kFeelerTurn = 0.2f;
// A chase re-aims once the kid has moved this far from the marker.
constexpr float kChaseSlack = 0.2f;

float DistanceTo(const Behaviour& a, const Behaviour& b) {
  return math::Distance(ai::Position(a), ai::Position(b));
}

}  // namespace

const char* AIManiac::TaskName(Task t) {
  switch (t) {
    case Task::SearchKids: return "SearchKids";
    case Task::GoToGenerator: return "GoToGenerator";
    case Task::GoToKid: return "GoToKid";
    case Task::Wait: return "Wait";
  }
  return "SearchKids";
}

float AIManiac::BrownianMotion(float from, float min, float max, float speed) {
  return ai::BrownianMotion(from, min, max, speed);
}

AIDebugDraw AIManiac::DebugDraw() const { return ai::MakeDebugDraw(*this); }

void AIManiac::Start() {
  ai::StartNavigation(*this);
  if (Maniac* m = character->gameObject()->GetComponent<Maniac>()) {
    m->onKidCatched.Add(this, &AIManiac::OnKidCatched);
    _catchSource.Set(m);
  }
}

void AIManiac::OnDestroy() {
  // The player may take over the maniac mid-scene; its catches are no longer ours.
  if (_catchSource)
    static_cast<Maniac*>(_catchSource.object())->onKidCatched.Remove(this, &AIManiac::OnKidCatched);
}

void AIManiac::StartGame() {
  gameStarted = true;
  if (GeneratorController::instance)
    for (const auto& g : GeneratorController::instance->generatorsList)
      knownGenerators.push_back(g);
  if (GameController::instance)
    for (const auto& k : GameController::instance->kids) unknownKids.push_back(k);
  ai::MakeMarker(*this);
}

void AIManiac::Update() {
  if (!gameStarted) return;
  const Task entry = task;
  SelectTaskModule();
  if (task != entry) queryWaits = false;  // a target chosen for another task does not hold
  SelectTargetModule();
  PathCalculationModule();
  MotionModule();
  AntiStuckModule();
  CheckTaskModule();
}

bool AIManiac::ShouldCheckGenerator(const Generator& g) const {
  if (g.repaired()) return false;
  const float d = DistanceTo(*character, g);
  const float threshold = d < 1.5f * kidDetectDistance ? 0.0f : std::min(d / 100.0f, 0.5f);
  return g.health() / g.healthMax > threshold;
}

float AIManiac::PathLength(const glm::vec3& point) {
  if (!ai::Query(agent, point, *pathTester)) return math::kMaxFloat;
  float sum = 0.0f;
  glm::vec3 prev = point;
  for (const glm::vec3& c : pathTester->corners) {
    sum += math::Distance(c, prev);
    prev = c;
  }
  return sum;
}

bool AIManiac::LengthTo(const Ref<Character>& kid, float& length) {
  const KidLength* known = nullptr;
  for (const KidLength& m : _lengths)
    if (m.kid == kid) known = &m;
  if (known && Time::frameCount - known->frame < kLengthFrames) {
    length = known->length;
    return true;
  }
  if (ai::SearchAllowed(true)) {
    length = PathLength(ai::Position(*kid));
    RememberLength(kid, length);
    return true;
  }
  // No measurement this frame: an older one still stands in (the kid being chased always has
  // one, from its path), a kid never measured waits for a later choice.
  if (!known) return false;
  length = known->length;
  return true;
}

void AIManiac::RememberLength(const Ref<Character>& kid, float length) {
  std::erase_if(_lengths, [](const KidLength& m) { return !m.kid; });
  for (KidLength& m : _lengths)
    if (m.kid == kid) {
      m.length = length;
      m.frame = Time::frameCount;
      return;
    }
  _lengths.push_back({kid, length, Time::frameCount});
}

void AIManiac::OnKidCatched(Character* kid) {
  Ref<Character> caught(kid);
  // A kid caught before it was noticed is already on the unknown list; a second entry would
  // later put it on both lists at once.
  if (std::find(unknownKids.begin(), unknownKids.end(), caught) == unknownKids.end())
    unknownKids.push_back(caught);
  auto it = std::find(knownKids.begin(), knownKids.end(), caught);
  if (it != knownKids.end()) knownKids.erase(it);
  waitTimer = waitAfterCatch;
  task = Task::Wait;
}

void AIManiac::SelectTaskModule() {
  const Task entry = task;
  const Ref<Generator> entryGenerator = targetGenerator;
  // "Select task <task>" and then each value, blank-separated; no generator prints as nothing.
  // Callers test `log` first, so that nothing is formatted for a line nobody writes.
  auto line = [this](std::initializer_list<std::string> values) {
    std::string text = std::string("Select task ") + TaskName(task);
    for (const std::string& v : values) text += " " + v;
    Log::Info(text);
  };
  auto generatorText = [this]() {
    return targetGenerator ? ToText(targetGenerator.get()) : std::string();
  };

  if (log) line({});
  if (task == Task::Wait) return;

  if (canExit) {
    while (knowsKidsAtExit && !unknownKids.empty()) {
      knownKids.push_back(unknownKids.front());
      unknownKids.erase(unknownKids.begin());
    }
    task = knownKids.empty() ? Task::SearchKids : Task::GoToKid;
    return;
  }

  task = Task::SearchKids;
  targetGenerator = nullptr;
  if (log) line({generatorText(), ToText(math::kMaxFloat)});
  float a = math::kMaxFloat;
  if (log) line({generatorText(), ToText(a)});

  const glm::vec3 pos = ai::Position(*character);
  const bool texts = ai::WantsTexts(*this);
  if (texts) info2.clear();
  float best = math::kMaxFloat;
  for (const auto& g : knownGenerators) {
    const float dk = math::Distance(pos, ai::Position(*g));
    const float threshold = dk < 1.5f * kidDetectDistance ? 0.0f : std::min(dk / 100.0f, 0.5f);
    if (texts) info2 += ToText(threshold) + "(" + ToText(g->health() / g->healthMax) + ") ";
    if (dk < best && ShouldCheckGenerator(*g)) {
      targetGenerator = g;
      best = dk;
      a = dk;
    }
  }
  if (texts) info2 += generatorText();
  if (log) line({generatorText(), ToText(a)});

  float f = math::kMaxFloat;
  if (targetGenerator) {
    for (const auto& k : knownKids) f = std::min(f, math::Distance(pos, ai::Position(*k)));
    bool kidFirst;
    if (knownKids.empty() || knownGenerators.size() < 5)
      kidFirst = f < kidDetectDistance;
    else
      kidFirst = f < 2.0f * a || f < 2.0f * kidDetectDistance;
    task = kidFirst ? Task::GoToKid : Task::GoToGenerator;
  } else if (!knownKids.empty()) {
    task = Task::GoToKid;
  }
  if (log) line({generatorText(), ToText(a), ToText(f)});
  if (texts) info = ToText(a) + " " + ToText(f) + " " + ToText(static_cast<int>(knownKids.size()));

  if (task != entry) havePath = false;
  if (task == Task::GoToGenerator && !(targetGenerator == entryGenerator)) havePath = false;
}

void AIManiac::SelectTargetModule() {
  if (havePath || queryWaits) return;
  const glm::vec3 pos = ai::Position(*character);
  switch (task) {
    case Task::SearchKids: {
      auto draw = [&pos]() {
        const int x = Random::Range(-kRoamRange, kRoamRange);
        const int z = Random::Range(-kRoamRange, kRoamRange);
        return pos + glm::vec3(static_cast<float>(x), 0.0f, static_cast<float>(z));
      };
      glm::vec3 candidate = draw();
      const bool toExit =
          canExit && GoalManager::instance && !GoalManager::instance->goalList.empty();
      if (toExit) {
        const auto& goals = GoalManager::instance->goalList;
        candidate = ai::Position(
            *goals[static_cast<size_t>(Random::Range(0, static_cast<int>(goals.size())))]);
      } else {
        // With no exits to roam between, roam the map as before they opened.
        for (int test = 0; test < kRoamTests; ++test) {
          if (exploredPoints.size() > kVisitedLimit) exploredPoints.clear();
          const bool fresh = std::none_of(
              exploredPoints.begin(), exploredPoints.end(),
              [&](const glm::vec3& p) { return math::Distance(p, candidate) < kVisitedRadius; });
          if (fresh) break;
          candidate = draw();
        }
      }
      targetPoint = candidate;
      ai::SetMarker(*this, candidate);
      break;
    }
    case Task::GoToKid: {
      Ref<Character> taken;
      float best = math::kMaxFloat;
      for (const auto& k : knownKids) {
        if (!k || k->IsDead()) continue;
        float length = 0.0f;
        if (!LengthTo(k, length)) continue;
        if (length < best) {
          best = length;
          taken = k;
        }
      }
      if (!(taken == targetKid)) {
        havePath = false;
        targetKid = taken;
      }
      if (targetKid) ai::SetMarker(*this, ai::Position(*targetKid));
      break;
    }
    case Task::Wait: ai::SetMarker(*this, pos); break;
    case Task::GoToGenerator: {
      if (!targetGenerator) break;
      const Generator& g = *targetGenerator;
      const glm::vec3 v = pos - ai::Position(g);
      if (glm::length(v) > g.activateDistance)
        ai::SetMarker(*this, ai::Position(g) + math::Normalized(v) * (g.activateDistance - 0.1f));
      else
        ai::SetMarker(*this, pos);
      break;
    }
  }
}

void AIManiac::PathCalculationModule() {
  ai::CopyMarker(*this);
  if (task == Task::Wait) {
    havePath = false;  // no query while standing still
    queryWaits = false;
    return;
  }
  std::string text;
  const bool queried = ai::QueryPathIfNeeded(*this, log ? &text : nullptr);
  if (queried && log) Log::Info(text);
  // The way to the chased kid, measured as PathLength measures it, comes with the path.
  if (queried && task == Task::GoToKid && targetKid && targetPoint == ai::Position(*targetKid)) {
    float length = math::kMaxFloat;
    if (havePath) {
      length = 0.0f;
      glm::vec3 prev = targetPoint;
      for (const glm::vec3& c : path->corners) {
        length += math::Distance(c, prev);
        prev = c;
      }
    }
    RememberLength(targetKid, length);
  }
}

void AIManiac::MotionModule() {
  Character& ch = *character;
  ai::FollowPath(*this, kCornerShiftMax, [&ch](float& rotationError) {
    const glm::vec3 origin = ai::Position(ch) + glm::vec3(0.0f, kFeelerHeight, 0.0f);
    const glm::vec3 fwd = ch.transform().forward(), right = ch.transform().right();
    const glm::vec3 frontRight = math::Normalized(fwd + kFeelerSpread * right);
    const glm::vec3 frontLeft = math::Normalized(fwd - kFeelerSpread * right);
    // A blocked side turns the maniac away from it. The feelers start inside the maniac's own
    // capsule, which they never see: its body is left out of their tests from the start.
    const RigidBody* own = ch.rigidBody.get();
    if (Physics::Raycast(origin, frontRight, kFeelerLength, nullptr, Physics::kDefaultRaycastLayers,
                         own))
      rotationError += -kFeelerTurn;
    if (Physics::Raycast(origin, frontLeft, kFeelerLength, nullptr, Physics::kDefaultRaycastLayers,
                         own))
      rotationError += kFeelerTurn;
  });
}

void AIManiac::AntiStuckModule() {
  if (ai::CheckStuck(*this)) {
    ++stuckCount;
    Log::Error("Stuck", character.get());
  }
}

void AIManiac::CheckTaskModule() {
  std::erase_if(knownGenerators, [](const Ref<Generator>& g) { return g->repaired(); });
  const glm::vec3 pos = ai::Position(*character);
  // Without knowledge of every kid at the opening, noticing and losing kids goes on as before.
  if (!canExit || !knowsKidsAtExit) {
    for (size_t i = 0; i < unknownKids.size();) {
      const Ref<Character> k = unknownKids[i];
      if (!k) {
        unknownKids.erase(unknownKids.begin() + static_cast<std::ptrdiff_t>(i));
      } else if (!k->IsDead() && math::Distance(pos, ai::Position(*k)) < kidDetectDistance) {
        exploredPoints.clear();
        Log::Info("Found " + ToText(k.get()), k.get());
        knownKids.push_back(k);
        unknownKids.erase(unknownKids.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
    for (size_t i = 0; i < knownKids.size();) {
      const Ref<Character> k = knownKids[i];
      if (!k) {
        knownKids.erase(knownKids.begin() + static_cast<std::ptrdiff_t>(i));
      } else if (math::Distance(pos, ai::Position(*k)) > 1.5f * kidDetectDistance) {
        Log::Info("Lost " + ToText(k.get()), k.get());
        unknownKids.push_back(k);
        knownKids.erase(knownKids.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
  }
  if (task == Task::GoToKid &&
      (!targetKid || targetKid->IsDead() ||
       math::Distance(ai::MarkerPosition(*this), ai::Position(*targetKid)) > kChaseSlack))
    havePath = false;
  if (task == Task::Wait) {
    waitTimer -= Time::deltaTime;
    if (waitTimer <= 0) task = Task::SearchKids;
  }
}

}  // namespace fb

/*
 * Turns the running game's state into a log of match events by polling: after each frame, Observe
 * compares the live objects with the flags and counts remembered from the last look and records
 * the differences. A change of controller wipes that memory first. The kids' flags are refreshed
 * before ObserveStill runs, because it reads them to decide whether a free kid is near.
 * LongestStuck needs no record of its own and works on any event list in time order.
 */
#include "app/headless/MatchRecord.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/nav/NavAgent.h"
#include "game/ai/AIKid.h"
#include "game/ai/AIManiac.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "game/core/GeneratorController.h"
#include "game/objectives/Generator.h"
#include "game/objectives/Goal.h"
#include "game/objectives/GoalManager.h"

namespace fb::app {

const char* KindName(MatchEvent::Kind k) {
  switch (k) {
    case MatchEvent::Kind::Repair: return "repair";
    case MatchEvent::Kind::Catch: return "catch";
    case MatchEvent::Kind::Escape: return "escape";
    case MatchEvent::Kind::Stuck: return "stuck";
    case MatchEvent::Kind::PutBack: return "putback";
  }
  return "";
}

// Keeps one open run per name and measures it again at each event. With the defaults, one
// character's events at 10.0, 10.5 and 11.0 s give 1.0 + 0.5 = 1.5 s; another at 13.0 s comes 2 s
// later, starts a new run worth 0.5 s, and the answer stays 1.5.
float MatchRecord::LongestStuck(const std::vector<MatchEvent>& events, float gap,
                                float firstDelay) {
  float longest = 0;
  std::vector<std::pair<std::string, std::pair<float, float>>> runs;  // who, (first, last)
  for (const MatchEvent& e : events) {
    if (e.kind != MatchEvent::Kind::Stuck) continue;
    auto it =
        std::find_if(runs.begin(), runs.end(), [&](const auto& r) { return r.first == e.who; });
    if (it == runs.end() || e.time - it->second.second > gap) {
      // The broken run can be dropped, since its length already went into longest when its last
      // event was handled.
      if (it != runs.end()) runs.erase(it);
      runs.push_back({e.who, {e.time, e.time}});
      it = runs.end() - 1;
    } else {
      it->second.second = e.time;
    }
    longest = std::max(longest, it->second.second - it->second.first + firstDelay);
  }
  return longest;
}

int MatchRecord::Count(MatchEvent::Kind k) const {
  int n = 0;
  for (const MatchEvent& e : _events) n += e.kind == k;
  return n;
}

void MatchRecord::AddStuck(float time, const glm::vec3& position, const std::string& who) {
  _events.push_back({MatchEvent::Kind::Stuck, time, position, who});
}

StillSpell MatchRecord::longestStill() const {
  // A spell still running counts too, so the answer is right in mid-match, before anything has
  // closed it.
  return _stillOpen && _still.seconds > _longestStill.seconds ? _still : _longestStill;
}

// Relies on Observe having found a controller, which is not checked again here.
void MatchRecord::ObserveStill(float now) {
  GameController* gc = GameController::instance.get();
  const Character* maniac = gc->maniac.get();
  if (!maniac || gc->gameOver) {
    if (_stillOpen && _still.seconds > _longestStill.seconds) _longestStill = _still;
    _stillOpen = false;
    return;
  }
  const glm::vec3 at = maniac->transform().position();
  bool kidNear = false;
  for (const KidSeen& k : _kids) {
    if (k.gone || k.caught || !k.kid) continue;
    const glm::vec3 d = k.kid->transform().position() - at;
    kidNear =
        kidNear || d.x * d.x + d.z * d.z <= StillSpell::kStillKidRange * StillSpell::kStillKidRange;
  }
  // Measured on the ground plane from where the spell began, not from the last frame, so a slow
  // drift also ends the spell once it adds up to more than the radius.
  auto moved = [&] {
    const glm::vec3 d = at - _still.position;
    return d.x * d.x + d.z * d.z > StillSpell::kStillRadius * StillSpell::kStillRadius;
  };
  if (_stillOpen && (kidNear || moved())) {
    if (_still.seconds > _longestStill.seconds) _longestStill = _still;
    _stillOpen = false;
  }
  if (kidNear) return;
  // A spell ended by movement alone gives way to a new one in the same frame, at the new place and
  // with zero seconds.
  if (!_stillOpen) {
    _still = {now, 0.0f, at};
    _stillOpen = true;
  }
  _still.seconds = now - _still.start;
}

void MatchRecord::Observe() {
  GameController* gc = GameController::instance.get();
  if (!gc) return;
  // What was seen belongs to the earlier match, whose scene (and the characters seen) is gone.
  if (!_match || _match.get() != gc) {
    *this = MatchRecord{};
    // Must follow the reset, which clears _match as well; otherwise each look would start the
    // record over.
    _match = GameController::instance;
  }
  // Frames after the end still pass, so what happened in the deciding frame is recorded.
  if (!gc->gameStarted && !gc->gameOver) return;
  const float now = gc->timer();

  if (GeneratorController* generators = GeneratorController::instance.get()) {
    const auto& list = generators->generatorsList;
    if (_repaired.size() < list.size()) _repaired.resize(list.size(), false);
    for (size_t i = 0; i < list.size(); ++i) {
      const Ref<Generator>& g = list[i];
      if (!g || _repaired[i] || !g->repaired()) continue;
      // Set once and kept, so a generator yields at most one repair event per match.
      _repaired[i] = true;
      _events.push_back(
          {MatchEvent::Kind::Repair, now, g->transform().position(), g->gameObject()->GetName()});
    }
  }

  // The roster is settled by the start of the match: the player's kid has taken its place.
  if (_kids.empty())
    for (const Ref<Character>& kid : gc->kids)
      if (kid) _kids.push_back({kid, kid->IsDead(), false, kid->transform().position()});
  // The navigation safety net's put-backs, of every character on the map.
  if (_agents.empty()) {
    if (gc->maniac) _agents.push_back({gc->maniac});
    for (const Ref<Character>& kid : gc->kids)
      if (kid) _agents.push_back({kid});
  }
  for (AgentSeen& a : _agents) {
    if (!a.character) continue;
    const NavAgent* agent = a.character->GetComponent<NavAgent>();
    if (!agent || agent->putBacks() == a.putBacks) continue;
    // Takes over the whole count at once: a jump from 0 to 2 between looks gives one event, unlike
    // the stuck counts below.
    a.putBacks = agent->putBacks();
    _events.push_back({MatchEvent::Kind::PutBack, now, a.character->transform().position(),
                       a.character->GetName()});
  }

  for (KidSeen& k : _kids) {
    if (k.gone) continue;
    if (!k.kid) {
      // Destroyed at the end of the frame it reached an exit point: it escaped where it was last
      // seen.
      k.gone = true;
      _events.push_back({MatchEvent::Kind::Escape, now, k.lastPosition, k.kid->GetName()});
      continue;
    }
    const bool caught = k.kid->IsDead();
    // Updated before the events below use it, and kept as the place of an escape, when the kid can
    // no longer be asked.
    k.lastPosition = k.kid->transform().position();
    if (caught && !k.caught)
      _events.push_back({MatchEvent::Kind::Catch, now, k.lastPosition, k.kid->GetName()});
    if (!caught && k.caught) _releases.push_back({now, k.lastPosition, k.kid->GetName()});
    k.caught = caught;
  }

  if (GoalManager* goals = GoalManager::instance.get()) {
    const auto& list = goals->goalList;
    if (_opened.size() < list.size()) _opened.resize(list.size(), false);
    for (size_t i = 0; i < list.size(); ++i) {
      const Ref<Goal>& g = list[i];
      // Being active is not enough: the exit counts only once its timer has reached the full
      // opening time.
      if (!g || _opened[i] || !g->active || g->openTimer < g->openTime) continue;
      _opened[i] = true;
      ++_exitsOpened;
    }
  }

  ObserveStill(now);

  // Stuck computer players, from their AIs' counts: the kids (the player's too, on autopilot) and
  // the maniac. An AI added later (the autopilot) starts its own count.
  if (_stuck.empty()) {
    for (const KidSeen& k : _kids) _stuck.push_back({k.kid});
    if (gc->maniac) _stuck.push_back({gc->maniac});
  }
  for (StuckSeen& s : _stuck) {
    if (!s.who) continue;
    int n = 0;
    if (const AIKid* ai = s.who->GetComponent<AIKid>()) n += ai->stuckCount;
    if (const AIManiac* ai = s.who->GetComponent<AIManiac>()) n += ai->stuckCount;
    // A lower count means the AI was replaced. With 3 seen and a new AI at 0, seen drops to 0, so
    // the new AI's first stuck is recorded instead of being hidden until its fourth.
    if (n < s.seen) s.seen = n;
    for (; s.seen < n; ++s.seen) AddStuck(now, s.who->transform().position(), s.who->GetName());
  }
}

}  // namespace fb::app

#include "app/MatchRecord.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "game/ai/AIKid.h"
#include "game/ai/AIManiac.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "game/core/GeneratorController.h"
#include "game/objectives/Generator.h"

namespace fb::app {

const char* KindName(MatchEvent::Kind k) {
  switch (k) {
    case MatchEvent::Kind::Repair: return "repair";
    case MatchEvent::Kind::Catch: return "catch";
    case MatchEvent::Kind::Escape: return "escape";
    case MatchEvent::Kind::Stuck: return "stuck";
  }
  return "";
}

int MatchRecord::Count(MatchEvent::Kind k) const {
  int n = 0;
  for (const MatchEvent& e : _events) n += e.kind == k;
  return n;
}

void MatchRecord::AddStuck(float time, const glm::vec3& position, const std::string& who) {
  _events.push_back({MatchEvent::Kind::Stuck, time, position, who});
}

void MatchRecord::Observe() {
  GameController* gc = GameController::instance.get();
  if (!gc || (!gc->gameStarted && !gc->gameOver)) return;
  const float now = gc->timer();

  if (GeneratorController* generators = GeneratorController::instance.get()) {
    const auto& list = generators->generatorsList;
    if (_repaired.size() < list.size()) _repaired.resize(list.size(), false);
    for (size_t i = 0; i < list.size(); ++i) {
      const Ref<Generator>& g = list[i];
      if (!g || _repaired[i] || !g->repaired()) continue;
      _repaired[i] = true;
      _events.push_back({MatchEvent::Kind::Repair, now, g->transform().position(), g->gameObject()->GetName()});
    }
  }

  // The roster is settled by the start of the match: the player's kid has taken its place.
  if (_kids.empty())
    for (const Ref<Character>& kid : gc->kids)
      if (kid) _kids.push_back({kid, kid->IsDead(), false, kid->transform().position()});
  for (KidSeen& k : _kids) {
    if (k.gone) continue;
    if (!k.kid) {
      // Destroyed at the end of the frame it reached an exit point: it escaped where it was last seen.
      k.gone = true;
      _events.push_back({MatchEvent::Kind::Escape, now, k.lastPosition, k.kid->GetName()});
      continue;
    }
    const bool caught = k.kid->IsDead();
    k.lastPosition = k.kid->transform().position();
    if (caught && !k.caught) _events.push_back({MatchEvent::Kind::Catch, now, k.lastPosition, k.kid->GetName()});
    k.caught = caught;
  }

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
    if (n < s.seen) s.seen = n;
    for (; s.seen < n; ++s.seen) AddStuck(now, s.who->transform().position(), s.who->GetName());
  }
}

}  // namespace fb::app

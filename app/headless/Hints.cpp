/*
 * Picks the first hint in table order that is due and not yet seen, and keeps it up until its time
 * runs out or play stops. One age counter drives both the expiry in Update and the fade in
 * opacity.
 */
#include "app/headless/Hints.h"

#include <algorithm>

namespace fb::app {

namespace {

struct HintRule {
  // The key the settings remember the hint by: changing it shows the hint again to players who
  // have seen it.
  const char* id;
  const char* text;
  bool (*due)(const MatchView&);
};

// In order of importance: when two are due, the earlier shows first.
const HintRule kRules[] = {
    {"kid.run", "Drag anywhere to run",
     [](const MatchView& v) { return v.playing && !v.playerIsManiac; }},
    {"maniac.run", "Drag anywhere to run",
     [](const MatchView& v) { return v.playing && v.playerIsManiac; }},
    {"caged", "You are caged: you will be free soon",
     [](const MatchView& v) { return v.playing && !v.playerIsManiac && v.playerCaged; }},
    {"exits", "The exits are open: run!",
     [](const MatchView& v) {
       return v.playing && !v.playerIsManiac && v.exitsOpen && !v.playerCaged;
     }},
    {"generator", "Stand next to a generator to repair it",
     [](const MatchView& v) {
       return v.playing && !v.playerIsManiac && !v.playerCaged && !v.exitsOpen;
     }},
    {"catch", "Touch a kid to catch it",
     [](const MatchView& v) { return v.playing && v.playerIsManiac; }},
};

}  // namespace

bool Hints::Update(const MatchView& v, Settings& settings, float dt) {
  if (!_text.empty()) {
    _shown += std::max(dt, 0.0f);
    // The rule's condition is not tested again while its hint is up. Once the hint expires, the
    // next one can start in the same call.
    if (_shown < kShowSeconds && v.playing) return false;
    _text.clear();
  }
  for (const HintRule& r : kRules) {
    if (settings.HintSeen(r.id) || !r.due(v)) continue;
    _text = r.text;
    _shown = 0;
    settings.MarkHintSeen(r.id);
    return true;
  }
  return false;
}

std::vector<std::string> Hints::Texts() {
  std::vector<std::string> out;
  for (const HintRule& r : kRules) out.push_back(r.text);
  return out;
}

float Hints::opacity() const {
  if (_text.empty()) return 0.0f;
  // At 0.25 s in is 0.5 and out is 7.5, so the opacity is 0.5; at 3.75 s out gives the same.
  const float in = _shown / kFadeSeconds, out = (kShowSeconds - _shown) / kFadeSeconds;
  return std::clamp(std::min(in, out), 0.0f, 1.0f);
}

}  // namespace fb::app

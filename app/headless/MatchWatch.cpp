#include "app/headless/MatchWatch.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "game/core/GeneratorController.h"
#include "game/objectives/Generator.h"
#include "game/objectives/Goal.h"
#include "game/objectives/GoalManager.h"

namespace fb::app {

namespace {
// The match ends on the fourth escape when the player hunts: the maniac's loss.
constexpr int kEscapesForManiacLoss = 4;
}  // namespace

MatchView Observe() {
  MatchView v;
  GameController* gc = GameController::instance ? GameController::instance.get() : nullptr;
  if (!gc) return v;
  v.loaded = true;
  v.over = gc->gameOver;
  v.playing = gc->gameStarted && !gc->gameOver;
  v.onMenu = !gc->gameStarted && !gc->gameOver;
  v.clock = gc->timer();
  v.playerIsManiac = gc->player && gc->maniac && gc->player == gc->maniac;
  // The player's kid is destroyed when it escapes; the controller names it the winner first.
  if (v.over) v.playerWon = v.playerIsManiac ? gc->numEscaped < kEscapesForManiacLoss : !gc->player;

  for (const Ref<Character>& kid : gc->kids)
    if (kid && kid->IsDead()) ++v.caughtKids;
  if (!v.playing) return v;

  if (v.playerIsManiac) {
    const glm::vec3 at = gc->maniac->transform().position();
    for (const Ref<Character>& kid : gc->kids)
      if (kid && !kid->IsDead())
        v.dangerDistance =
            std::min(v.dangerDistance, math::Distance(kid->transform().position(), at));
  } else if (gc->player) {
    v.playerCaged = gc->player->IsDead();
    if (gc->maniac && !v.playerCaged)
      v.dangerDistance =
          math::Distance(gc->maniac->transform().position(), gc->player->transform().position());
  }
  if (gc->player && GeneratorController::instance) {
    const glm::vec3 at = gc->player->transform().position();
    for (const Ref<Generator>& g : GeneratorController::instance->generatorsList)
      if (g && !g->repaired() &&
          math::Distance(g->transform().position(), at) <= g->activateDistance)
        v.playerAtGenerator = true;
  }
  if (GoalManager::instance)
    for (const Ref<Goal>& goal : GoalManager::instance->goalList)
      if (goal && goal->active) v.exitsOpen = true;
  return v;
}

MatchMoments Compare(const MatchView& before, const MatchView& now) {
  MatchMoments m;
  if (!now.loaded) return m;
  m.started = now.playing && !before.playing && !before.over;
  // A new map (the restart) starts from the menu again: nothing of the old match carries over.
  const bool sameMatch = before.loaded && (before.playing || before.over) &&
                         (now.playing || now.over) && now.clock >= before.clock;
  if (!sameMatch) return m;
  m.catchMade = now.caughtKids > before.caughtKids;
  m.released = now.caughtKids < before.caughtKids;
  m.exitsOpened = now.exitsOpen && !before.exitsOpen;
  if (now.over && !before.over) (now.playerWon ? m.won : m.lost) = true;
  return m;
}

}  // namespace fb::app

namespace fb::app {

bool BuzzDue(const MatchView& before, const MatchView& now, const MatchMoments& moments) {
  // Another kid caught while the player's kid runs free is no news for the hand.
  return moments.catchMade && (now.playerIsManiac || (now.playerCaged && !before.playerCaged));
}

}  // namespace fb::app

// Whole matches on the real map, with every character but the player's played by the computer:
// the player takes a kid and stands still, so the computer kids do all the repairing and the
// clock ends every match. Over fifty seeds the matches must end, the maniac must catch kids,
// generators must get repaired, exits open and kids escape; and no computer player may stand
// about without making progress for more than three seconds.
#include <algorithm>
#include <deque>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/nav/NavMeshSystem.h"
#include "engine/runtime/SceneManager.h"
#include "game/ai/AIBudget.h"
#include "game/ai/AIKid.h"
#include "game/ai/AIManiac.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "game/core/GeneratorController.h"
#include "game/objectives/Generator.h"
#include "game/objectives/Goal.h"
#include "game/objectives/GoalManager.h"
#include "game/ui/UIManager.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fb::AIKid;
using fb::AIManiac;
using fb::Character;

constexpr float kDt = 1.0f / 60.0f;
constexpr int kSeeds = 50;
// Progress: over any three seconds a character must leave a circle of this radius round where
// it has been on average. Circling a corner, dithering between two routes or pressing into a
// wall all stay inside it.
constexpr int kStallFrames = 180;
constexpr float kStallRadius = 0.5f;

// Where a computer player rightly stands still, or runs about on the spot.
bool AtRest(const AIKid& k) {
  const Character* ch = k.character.get();
  if (ch->IsDead()) return true;  // caught or caged
  if (k.task == AIKid::Task::EscapeFromManiac)
    return true;  // keeping away is its progress, even in a corner
  for (const auto& g : fb::GeneratorController::instance->generatorsList)
    if (g && !g->repaired() &&
        std::find(g->kids.begin(), g->kids.end(), k.character) != g->kids.end())
      return true;  // repairing
  for (const auto& e : fb::GoalManager::instance->goalList)
    if (e && std::find(e->kids.begin(), e->kids.end(), k.character) != e->kids.end())
      return true;  // waiting at an exit
  return false;
}

bool AtRest(const AIManiac& m) {
  if (m.task == AIManiac::Task::Wait) return true;  // after a catch
  if (m.task == AIManiac::Task::GoToKid && !m.targetKid)
    return true;  // every known kid caged or gone
  if (m.task == AIManiac::Task::GoToGenerator && m.targetGenerator) {
    const auto& g = *m.targetGenerator;
    if (glm::distance(g.transform().position(), m.character->transform().position()) <=
        g.activateDistance + 0.05f)
      return true;  // undoing a repair
  }
  return false;
}

// The positions of one character over the last three seconds, and what it was doing then.
struct Track {
  std::deque<glm::vec3> recent;
  bool stalled = false;

  // Returns true when a stall begins at this frame.
  bool Add(const glm::vec3& p, bool atRest) {
    if (atRest) {
      recent.clear();
      stalled = false;
      return false;
    }
    recent.push_back(p);
    if (static_cast<int>(recent.size()) > kStallFrames) recent.pop_front();
    if (static_cast<int>(recent.size()) < kStallFrames) return false;
    glm::vec3 mean(0.0f);
    for (const glm::vec3& q : recent) mean += q;
    mean /= static_cast<float>(recent.size());
    float spread = 0.0f;
    for (const glm::vec3& q : recent) spread = std::max(spread, glm::distance(q, mean));
    const bool now = spread < kStallRadius;
    const bool began = now && !stalled;
    stalled = now;
    return began;
  }
};

struct MatchReport {
  int seed = 0;
  bool ended = false;
  float clock = 0;
  int catches = 0, repairs = 0, escapes = 0, stuckLines = 0;
  uint64_t mostProbes = 0;    // reachability probes of the busiest frame
  uint64_t mostSearches = 0;  // path searches of the busiest frame
  bool exitsOpened = false;
  std::vector<std::string> stalls;
};

std::string Describe(const std::string& who, const char* task, const glm::vec3& p, float clock) {
  std::ostringstream s;
  s << who << " (" << task << ") at (" << p.x << ", " << p.z << ") from "
    << clock - kStallFrames * kDt << " s";
  return s.str();
}

MatchReport PlayMatch(int seed) {
  MatchReport r;
  r.seed = seed;
  fbtest::SceneTestContext ctx(kDt, seed);
  const std::string oldDirectory = fb::SceneManager::sceneDirectory();
  fb::SceneManager::SetSceneDirectory(std::string(FUSEBOX_ASSET_DIR) + "/scenes");
  const bool loaded = static_cast<bool>(fb::SceneManager::LoadImmediately("Game2"));
  fb::SceneManager::SetSceneDirectory(oldDirectory);
  if (!loaded) return r;
  ctx.Step(1);
  fb::GameController* gc = fb::GameController::instance.get();
  gc->StartGame(false);
  const float length = fb::UIManager::instance->gameTime;
  std::map<const void*, Track> tracks;
  const long long limit = static_cast<long long>((length + 5.0f) / kDt);
  fb::NavMeshSystem* nav = ctx.scene().GetSystem<fb::NavMeshSystem>();
  for (long long f = 0; f < limit && !gc->gameOver; ++f) {
    const uint64_t probes = nav ? nav->reachCount() : 0, searches = nav ? nav->searchCount() : 0;
    ctx.Step(1);
    if (nav) {
      r.mostProbes = std::max(r.mostProbes, nav->reachCount() - probes);
      r.mostSearches = std::max(r.mostSearches, nav->searchCount() - searches);
    }
    r.exitsOpened = r.exitsOpened || gc->numRepaired >= 4;
    ctx.scene().ForEachObject([&](fb::GameObject& go) {
      if (!go.IsAlive() || !go.activeInHierarchy()) return;
      if (auto* k = go.GetComponent<AIKid>(); k && k->gameStarted && k->character) {
        if (tracks[k].Add(k->character->transform().position(), AtRest(*k)))
          r.stalls.push_back(Describe(go.name(), AIKid::TaskName(k->task),
                                      k->character->transform().position(), gc->timer()));
      }
      if (auto* m = go.GetComponent<AIManiac>(); m && m->gameStarted && m->character) {
        if (tracks[m].Add(m->character->transform().position(), AtRest(*m)))
          r.stalls.push_back(Describe(go.name(), AIManiac::TaskName(m->task),
                                      m->character->transform().position(), gc->timer()));
      }
    });
  }
  r.ended = gc->gameOver;
  r.clock = gc->timer();
  r.catches = static_cast<int>(ctx.log->Count("Catch"));
  r.stuckLines = static_cast<int>(ctx.log->Count("Stuck"));
  r.repairs = gc->numRepaired;
  r.escapes = gc->numEscaped;
  fb::SceneManager::Unload();
  return r;
}

TEST(AIWholeMatch, fifty_seeds_on_the_real_map_play_out_without_standing_about) {
  std::vector<MatchReport> all;
  for (int seed = 1; seed <= kSeeds; ++seed) all.push_back(PlayMatch(seed));

  int withCatch = 0, withRepair = 0, opened = 0, escapes = 0, stuck = 0;
  for (const MatchReport& r : all) {
    SCOPED_TRACE("seed " + std::to_string(r.seed));
    // The player's kid never escapes, so the clock ends every match.
    EXPECT_TRUE(r.ended) << "no result after " << r.clock << " s";
    for (const std::string& s : r.stalls) ADD_FAILURE() << "no progress for 3 s: " << s;
    // A maniac that keeps running into things is reported as stuck each time it gives up a
    // path; now and then is the rule doing its job, a stream of them is a character that
    // cannot get anywhere.
    EXPECT_LE(r.stuckLines, 5);
    // However many players decide at once, a frame does no more searches and probes than its
    // budget.
    EXPECT_LE(r.mostSearches, static_cast<uint64_t>(fb::ai::NavBudget::kSearches));
    EXPECT_LE(r.mostProbes, static_cast<uint64_t>(fb::ai::NavBudget::kProbes));
    withCatch += r.catches > 0;
    withRepair += r.repairs > 0;
    opened += r.exitsOpened;
    escapes += r.escapes;
    stuck += r.stuckLines;
  }
  // Three computer kids against the maniac, with the player's kid idle: most matches see a
  // catch and a repair, and some get as far as the open exits and an escape.
  EXPECT_GE(withCatch, kSeeds * 8 / 10);
  EXPECT_GE(withRepair, kSeeds * 9 / 10);
  EXPECT_GT(opened, 0);
  EXPECT_GT(escapes, 0);
  // Computer players find their way round the map: a stuck path now and then, at most one in
  // ten matches.
  EXPECT_LE(stuck, kSeeds / 10);
  std::printf(
      "%d matches: %d with a catch, %d with a repair, %d opened the exits, %d escapes, %d "
      "\"Stuck\" lines\n",
      kSeeds, withCatch, withRepair, opened, escapes, stuck);
}

}  // namespace

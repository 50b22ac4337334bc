#include "app/headless/OnlineMatch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/headless/Runner.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/log/Log.h"
#include "engine/math/Math.h"
#include "engine/nav/NavAgent.h"
#include "engine/random/Random.h"
#include "engine/runtime/SceneManager.h"
#include "engine/serial/Registry.h"
#include "engine/time/Time.h"
#include "game/ai/AIBudget.h"
#include "game/ai/AIKid.h"
#include "game/ai/AIManiac.h"
#include "game/ai/AINavigation.h"
#include "game/control/UserInput.h"
#include "game/core/Cage.h"
#include "game/core/CageController.h"
#include "game/core/Character.h"
#include "game/core/Difficulty.h"
#include "game/core/GameController.h"
#include "game/core/GeneratorController.h"
#include "game/objectives/Generator.h"
#include "game/objectives/Goal.h"
#include "game/objectives/GoalManager.h"
#include "game/ui/UIManager.h"

namespace fb::app {

using online::kManiacSeat;
using online::kSeats;

namespace {

Character* CharacterOfSeat(const GameController& gc, int seat) {
  if (seat == kManiacSeat) return gc.maniac.get();
  const auto k = static_cast<size_t>(seat - 1);
  return k < gc.kids.size() ? gc.kids[k].get() : nullptr;
}

template <class T>
T* LiveComponent(GameObject* go) {
  std::vector<T*> found;
  go->GetComponents(found);
  return found.empty() ? nullptr : found.front();
}

template <class T>
void RemoveAll(GameObject* go) {
  std::vector<T*> found;
  go->GetComponents(found);
  for (T* c : found) {
    // Destroy waits for the end of the frame: disabled now, it takes no further turn.
    c->SetEnabled(false);
    Destroy(c);
  }
}

int16_t Centimetres(float units) {
  return static_cast<int16_t>(std::clamp(std::lround(units * 100.0), -32767L, 32767L));
}

uint16_t Fraction(double f) {
  if (!(f > 0)) return 0;
  return static_cast<uint16_t>(std::lround(std::min(f, 1.0) * online::kFractionOne));
}

}  // namespace

std::unique_ptr<OnlineMatch> OnlineMatch::Start(const OnlineMatchSetup& setup, std::string& error) {
  Difficulty::Level level;
  if (!Difficulty::FromKey(setup.difficulty, level)) {
    error = "unknown difficulty \"" + setup.difficulty + "\" (easy, normal or hard)";
    return nullptr;
  }
  if (!ComponentRegistry::Find("SeatInput")) online::RegisterOnlineTypes();
  // A fresh program's clock, generator and search budget, so that the server's match and its
  // replay played by `run --replay` start from the same state whatever the process did before.
  Time::time = 0;
  Time::timeAsDouble = 0;
  Time::deltaTime = 0;
  Time::frameCount = 0;
  Random::InitState(setup.seed);
  // The path searches a frame allows are counted by frame number: a count left from another
  // match of this process at the same number would hold this one back.
  ai::NavBudget::Shared() = ai::NavBudget{};
  SceneManager::SetShuffleOrder(false, 0);
  Difficulty::chosen = level;
  LoadResult loaded = SceneManager::LoadImmediately(setup.scene);
  if (!loaded) {
    error = loaded.error.message();
    return nullptr;
  }
  std::unique_ptr<OnlineMatch> m(new OnlineMatch());
  m->_setup = setup;
  m->_startHuman = setup.human;
  if (!m->TakeSeats(error)) {
    SceneManager::Unload();
    return nullptr;
  }
  return m;
}

OnlineMatch::~OnlineMatch() {
  SceneManager::CancelPendingLoad();
  SceneManager::Unload();
}

// The match takes three frames to start: its components start in the first, the side is
// pressed after it, the controller's removals (the pointer's input, the AI of the side it took)
// are done at the end of the second, and the seats' own at the end of the third. Step's first
// frame is the fourth.
bool OnlineMatch::TakeSeats(std::string& error) {
  SceneManager::Frame(kOnlineFrameTime);
  GameController* gc = GameController::instance.get();
  if (!gc) {
    error = _setup.scene + ": the scene has no match controller";
    return false;
  }
  _startsAsManiac = online::StartsAsManiac(_setup.human);
  // The characters' own speeds, before the level's factors for the computer players.
  std::array<float, kSeats> sceneSpeed{};
  {
    // Seat 1's character is the player's kid unless the match starts on the maniac's side.
    for (int seat = 0; seat < kSeats; ++seat) {
      Character* ch = seat == 1 && !_startsAsManiac && gc->player ? gc->player.get()
                                                                  : CharacterOfSeat(*gc, seat);
      sceneSpeed[static_cast<size_t>(seat)] = ch ? ch->moveSpeed : 0.0f;
    }
  }
  // What the side buttons do: the HUD's start events, then the controller's StartGame.
  if (UIManager::instance)
    UIManager::onStartGame.Invoke(_startsAsManiac);
  else
    gc->StartGame(_startsAsManiac);
  SceneManager::Frame(kOnlineFrameTime);
  // The level's tuning for the computer players, as the controller's start applied it to every
  // character but its own: the kids' from the row of the side it started on, the maniac's from
  // the kids' row (the only one a computer maniac plays by in single-player).
  const Difficulty* difficulty =
      SceneManager::active() ? SceneManager::active()->FindObjectOfType<Difficulty>(true) : nullptr;
  const DifficultyLevel* kidRow = difficulty ? difficulty->Row(_startsAsManiac) : nullptr;
  const DifficultyLevel* maniacRow = difficulty ? difficulty->Row(false) : nullptr;
  Character* own = gc->player.get();
  for (int seat = 0; seat < kSeats; ++seat) {
    Seat& s = _seats[static_cast<size_t>(seat)];
    s.character = CharacterOfSeat(*gc, seat);
    if (!s.character) continue;
    GameObject* go = s.character->gameObject();
    Character* ch = s.character.get();
    // Nobody's pointer steers a match on the server.
    RemoveAll<UserInput>(go);
    s.kidAI = LiveComponent<AIKid>(go);
    s.maniacAI = LiveComponent<AIManiac>(go);
    // The controller's own character lost its AI to the pointer: it gets one for the times
    // nobody holds its seat, as the autopilot does.
    if (seat == kManiacSeat && !s.maniacAI) {
      auto* ai = go->AddComponent<AIManiac>();
      ai->character = ch;
      ai->agent = go->GetComponent<NavAgent>();
      ai->StartGame();
      s.maniacAI = ai;
    } else if (seat != kManiacSeat && !s.kidAI) {
      auto* ai = go->AddComponent<AIKid>();
      ai->character = ch;
      ai->agent = go->GetComponent<NavAgent>();
      ai->StartGame();
      s.kidAI = ai;
    }
    auto* input = go->AddComponent<online::SeatInput>();
    input->character = ch;
    input->seat = seat;
    s.input = input;
    s.humanSpeed = sceneSpeed[static_cast<size_t>(seat)];
    s.computerSpeed = s.character->moveSpeed;
    // The controller's start left its own character untuned, as a player's: when the computer
    // plays it, it plays by the same row as the other computer players of its side.
    if (ch == own) {
      s.computerSpeed = s.humanSpeed;
      if (seat == kManiacSeat && maniacRow) {
        s.computerSpeed *= maniacRow->maniacSpeed;
        s.maniacAI->waitAfterCatch = maniacRow->maniacWait;
        s.maniacAI->knowsKidsAtExit = maniacRow->maniacKnowsKidsAtExit;
      } else if (seat != kManiacSeat && kidRow) {
        s.computerSpeed *= kidRow->kidSpeed;
        s.kidAI->maniacDetectDistance = kidRow->kidReactDistance;
      }
    }
    s.human = !_setup.human[static_cast<size_t>(seat)];  // so that SetComputer below acts
    SetComputer(seat, !_setup.human[static_cast<size_t>(seat)]);
  }
  // In a room every kid plays for the kids' side: the match ends as a maniac's match does, at
  // the fourth escape (the kids' win) or with the clock (the maniac's), never at one kid's
  // escape. The controller tells its ends by its own character, so that character is the
  // maniac's from here on, whoever holds which seat; the level's rows are applied by now.
  gc->player = gc->maniac;
  // The removals take effect at the end of this frame; the match's own first frame follows.
  SceneManager::Frame(kOnlineFrameTime);
  static_assert(kOnlineStartFrames == 3, "the frames above");
  if (CageController* cc = CageController::instance.get()) _cages.resize(cc->cageList.size());
  return true;
}

void OnlineMatch::SetComputer(int seat, bool computer) {
  Seat& s = _seats[static_cast<size_t>(seat)];
  if (s.character.IsEmpty() || s.human == !computer) return;
  s.human = !computer;
  // The replay's playback starts each new hand from the finger up, and so does the record.
  _lastSteer[static_cast<size_t>(seat)] = {};
  // An escaped kid's seat changes hands on paper only: its components went with it.
  if (!s.character) return;
  if (s.input) {
    s.input->Steer({});
    s.input->SetEnabled(!computer);
  }
  if (s.kidAI) {
    s.kidAI->SetEnabled(computer);
    // The pipeline did not run while the seat was held: plan afresh from here.
    if (computer) ai::Resume(*s.kidAI);
  }
  if (s.maniacAI) {
    s.maniacAI->SetEnabled(computer);
    if (computer) ai::Resume(*s.maniacAI);
  }
  s.character->moveSpeed = computer ? s.computerSpeed : s.humanSpeed;
  // Whoever takes over starts from a standing character.
  s.character->StopMove();
}

void OnlineMatch::SetHuman(int seat, bool human) {
  if (seat < 0 || seat >= kSeats) return;
  const Seat& s = _seats[static_cast<size_t>(seat)];
  if (s.character.IsEmpty() || s.human == human) return;
  SetComputer(seat, !human);
  _changes.push_back({_frame, seat, human});
  Log::Info("Online: seat " + std::to_string(seat) +
            (human ? " held by a player again" : " played by the computer"));
}

bool OnlineMatch::IsHuman(int seat) const {
  return seat >= 0 && seat < kSeats && _seats[static_cast<size_t>(seat)].human;
}

Character* OnlineMatch::SeatCharacter(int seat) const {
  if (seat < 0 || seat >= kSeats) return nullptr;
  return _seats[static_cast<size_t>(seat)].character.get();
}

void OnlineMatch::Step(const std::array<online::SteerInput, kSeats>& inputs) {
  for (int seat = 0; seat < kSeats; ++seat) {
    Seat& s = _seats[static_cast<size_t>(seat)];
    if (!s.human || !s.input) continue;
    const online::SteerInput in = inputs[static_cast<size_t>(seat)];
    // A held drag repeats frame after frame: the replay keeps each change only.
    if (!(in == _lastSteer[static_cast<size_t>(seat)])) {
      _steers.push_back({_frame, seat, in.x, in.z});
      _lastSteer[static_cast<size_t>(seat)] = in;
    }
    // An escaped kid's input went with it.
    if (s.input) s.input->Steer(in);
  }
  SceneManager::Frame(kOnlineFrameTime);
  ++_frame;
  _hasher.Update();
  ObserveCages();
}

void OnlineMatch::ObserveCages() {
  CageController* cc = CageController::instance.get();
  if (!cc) return;
  if (_cages.size() != cc->cageList.size()) _cages.resize(cc->cageList.size());
  for (size_t i = 0; i < _cages.size(); ++i) {
    const Ref<Cage>& cage = cc->cageList[i];
    CageSeen& seen = _cages[i];
    if (!cage || !cage->isFull) {
      seen.occupant = -1;
      continue;
    }
    if (seen.occupant >= 0) continue;
    // Put in this frame: the caught kid standing at the cage's place is the one.
    const glm::vec3 at = cage->posToplaceChild ? cage->posToplaceChild->transform().position()
                                               : cage->transform().position();
    float best = math::kMaxFloat;
    for (int seat = 1; seat < kSeats; ++seat) {
      const Ref<Character>& ch = _seats[static_cast<size_t>(seat)].character;
      if (!ch || !ch->IsDead()) continue;
      bool elsewhere = false;
      for (const CageSeen& other : _cages) elsewhere |= &other != &seen && other.occupant == seat;
      if (elsewhere) continue;
      const float d = math::Distance(ch->transform().position(), at);
      if (d < best) {
        best = d;
        seen.occupant = seat;
      }
    }
    seen.since = _frame;
  }
}

online::Snapshot OnlineMatch::TakeSnapshot() const {
  online::Snapshot snap;
  snap.frame = static_cast<uint32_t>(_frame);
  const GameController* gc = GameController::instance.get();
  if (!gc) return snap;
  snap.clock = static_cast<uint32_t>(std::lround(std::max(0.0f, gc->timer()) * 100.0));
  snap.phase = gc->gameOver      ? online::MatchPhase::Ended
               : gc->gameStarted ? online::MatchPhase::Playing
                                 : online::MatchPhase::Starting;
  std::array<int, kSeats> cageOf{};
  cageOf.fill(-1);
  for (size_t i = 0; i < _cages.size(); ++i)
    if (_cages[i].occupant >= 0)
      cageOf[static_cast<size_t>(_cages[i].occupant)] = static_cast<int>(i);
  for (int seat = 0; seat < kSeats; ++seat) {
    const Ref<Character>& ch = _seats[static_cast<size_t>(seat)].character;
    if (ch.IsEmpty()) break;  // a map with fewer kids: the seats after the last are empty
    online::CharacterState cs;
    const glm::vec3 p = ch->transform().position();
    cs.x = Centimetres(p.x);
    cs.z = Centimetres(p.z);
    const double heading = math::HeadingDegrees(ch->transform().rotation());
    cs.yaw = static_cast<uint16_t>(std::lround(heading / 360.0 * 65536.0) & 0xffff);
    if (!ch)
      cs.status = online::CharacterStatus::Escaped;
    else if (ch->IsDead())
      cs.status = cageOf[static_cast<size_t>(seat)] >= 0 ? online::CharacterStatus::Caged
                                                         : online::CharacterStatus::Caught;
    snap.characters.push_back(cs);
  }
  if (GeneratorController::instance)
    for (const Ref<Generator>& g : GeneratorController::instance->generatorsList) {
      if (snap.generators.size() >= static_cast<size_t>(online::kMaxGenerators)) break;
      snap.generators.push_back(
          g.object() && g->healthMax > 0 ? Fraction(g->health() / g->healthMax) : 0);
    }
  for (const CageSeen& c : _cages) {
    if (snap.cages.size() >= static_cast<size_t>(online::kMaxCages)) break;
    online::CageState cs;
    if (c.occupant >= 0) {
      cs.occupant = static_cast<uint8_t>(c.occupant);
      cs.release = Fraction(static_cast<double>(_frame - c.since) * kOnlineFrameTime /
                            static_cast<double>(CageController::kReleaseTime));
    }
    snap.cages.push_back(cs);
  }
  if (GoalManager::instance)
    for (const Ref<Goal>& goal : GoalManager::instance->goalList) {
      if (snap.exits.size() >= static_cast<size_t>(online::kMaxExits)) break;
      snap.exits.push_back(goal.object() && goal->active ? 1 : 0);
    }
  return snap;
}

bool OnlineMatch::Over() const {
  return GameController::instance && GameController::instance->gameOver;
}

MatchResult OnlineMatch::ResultFor(int seat) const {
  MatchResult r;
  const GameController* gc = GameController::instance.get();
  if (!gc) return r;
  r.matchTime = gc->timer();
  if (!gc->gameOver || seat < 0 || seat >= kSeats) return r;
  // The controller's own character is the maniac's in a room (TakeSeats): its win is that side's.
  const bool maniacSideWon = gc->end.playerWon;
  const bool won = seat == kManiacSeat ? maniacSideWon : !maniacSideWon;
  r.outcome = won ? Outcome::PlayerWon : Outcome::PlayerLost;
  r.maniacScore = gc->end.maniacScore;
  r.kidsScore = gc->end.playerScore;
  r.reward = won ? UIManager::kWinReward : UIManager::kLossReward;
  return r;
}

std::string OnlineMatch::ResultLine(int seat) const { return ResultText(ResultFor(seat)); }

Replay OnlineMatch::MakeReplay(int resultSeat) const {
  Replay r;
  r.scene = _setup.scene;
  r.seed = _setup.seed;
  r.side = _startsAsManiac ? "maniac" : "kid";
  r.difficulty = _setup.difficulty;
  r.dt.assign(static_cast<size_t>(_frame), kOnlineFrameTime);
  r.hashes = _hasher.hashes();
  r.finalHash = HashMatchState();
  r.online = true;
  r.human = _startHuman;
  r.resultSeat = resultSeat >= 0 && resultSeat < kSeats ? resultSeat
                 : _startsAsManiac                      ? kManiacSeat
                                                        : 1;
  r.steers = _steers;
  r.changes = _changes;
  const MatchResult res = ResultFor(r.resultSeat);
  r.outcome = OutcomeWord(res.outcome);
  r.maniacScore = res.maniacScore;
  r.kidsScore = res.kidsScore;
  r.reward = res.reward;
  r.matchTime = res.matchTime;
  return r;
}

bool OnlineMatch::SaveReplay(const std::string& path, std::string& error) const {
  return SaveReplay(path, -1, error);
}

bool OnlineMatch::SaveReplay(const std::string& path, int resultSeat, std::string& error) const {
  return app::SaveReplay(path, MakeReplay(resultSeat), error);
}

int RunOnlineReplayHeadless(const Options& given, const Replay& rec) {
  std::string error;
  Options o = given;
  o.scene = rec.scene;
  o.seed = rec.seed;
  if (!SetUpCommon(o, error)) {
    std::fprintf(stderr, "fusebox: %s\n", error.c_str());
    return 1;
  }
  OnlineMatchSetup setup;
  setup.seed = rec.seed;
  setup.scene = rec.scene;
  setup.difficulty = rec.difficulty.empty() ? "normal" : rec.difficulty;
  setup.human = rec.human;
  std::unique_ptr<OnlineMatch> match = OnlineMatch::Start(setup, error);
  if (!match) {
    std::fprintf(stderr, "fusebox: %s: %s\n", given.replayFile.c_str(), error.c_str());
    FinishCommon(error);
    return 1;
  }
  std::array<online::SteerInput, kSeats> held{};
  size_t nextSteer = 0, nextChange = 0, checked = 0;
  std::string divergence;
  const long long frames = static_cast<long long>(rec.dt.size());
  for (long long f = 0; f < frames; ++f) {
    while (nextChange < rec.changes.size() && rec.changes[nextChange].frame == f) {
      const Replay::SeatChange& c = rec.changes[nextChange++];
      match->SetHuman(c.seat, c.human);
      held[static_cast<size_t>(c.seat)] = {};
    }
    while (nextSteer < rec.steers.size() && rec.steers[nextSteer].frame == f) {
      const Replay::SeatSteer& s = rec.steers[nextSteer++];
      held[static_cast<size_t>(s.seat)] = {static_cast<int16_t>(s.x), static_cast<int16_t>(s.z)};
    }
    const size_t before = match->hasher().hashes().size();
    match->Step(held);
    if (match->hasher().hashes().size() == before) continue;
    const StateCheck& now = match->hasher().hashes().back();
    if (checked < rec.hashes.size()) {
      const StateCheck& want = rec.hashes[checked++];
      if (want.time != now.time || want.hash != now.hash) {
        char secs[32];
        std::snprintf(secs, sizeof secs, "%g", now.time);
        divergence = std::string("the replay went another way by ") + secs +
                     " s of match time (state hash " + HashText(now.hash) + ", the recording has " +
                     HashText(want.hash) + ")";
        Log::Error("Replay: " + divergence);
        break;
      }
    }
  }
  const MatchResult result = match->ResultFor(rec.resultSeat);
  const uint64_t finalHash = HashMatchState();
  std::printf("Replayed %lld frames, %.2f s of game time\n", match->frame(),
              static_cast<double>(match->frame()) * kOnlineFrameTime);
  PrintResult(result);
  match.reset();
  if (!FinishCommon(error)) {
    std::fprintf(stderr, "fusebox: %s\n", error.c_str());
    return 1;
  }
  if (divergence.empty() && OutcomeWord(result.outcome) != rec.outcome)
    divergence = "the replay ended \"" + std::string(OutcomeWord(result.outcome)) +
                 "\", the recording \"" + rec.outcome + "\"";
  if (divergence.empty() && checked < rec.hashes.size())
    divergence = "the replay ended before the recording's last state hash";
  if (divergence.empty() && rec.finalHash && rec.finalHash != finalHash)
    divergence = "the replay ended in another state (state hash " + HashText(finalHash) +
                 ", the recording has " + HashText(rec.finalHash) + ")";
  if (!divergence.empty()) {
    std::fprintf(stderr, "fusebox: %s\n", divergence.c_str());
    return 3;
  }
  std::printf("The replay played out as recorded (%zu state hashes and the final state matched)\n",
              checked);
  return 0;
}

}  // namespace fb::app

#include "app/headless/ClientMirror.h"

#include <algorithm>
#include <cmath>

#include "app/headless/OnlineMatch.h"
#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/math/Math.h"
#include "engine/random/Random.h"
#include "engine/runtime/SceneManager.h"
#include "engine/serial/Registry.h"
#include "engine/time/Time.h"
#include "game/ai/AIBudget.h"
#include "game/ai/AIKid.h"
#include "game/ai/AIManiac.h"
#include "game/control/UserInput.h"
#include "game/core/Cage.h"
#include "game/core/CageController.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "game/core/GeneratorController.h"
#include "game/core/Maniac.h"
#include "game/objectives/Generator.h"
#include "game/objectives/Goal.h"
#include "game/objectives/GoalManager.h"

namespace fb::app {

using online::CharacterStatus;
using online::kManiacSeat;
using online::kSeats;

namespace {

constexpr size_t kKeptSnapshots = 64;  // three seconds at 20 a second
// Two snapshots further apart than this are a jump (a kid put into its cage, set free), not a
// run: the character is shown at the older place until the newer one's frame, then there.
constexpr float kJump = 2.0f;  // world units

template <class T>
void DisableAll() {
  SceneManager::active()->ForEachObject([](GameObject& go) {
    std::vector<T*> found;
    go.GetComponents(found);
    for (T* c : found) c->SetEnabled(false);
  });
}

glm::vec2 Ground(const online::CharacterState& c) { return glm::vec2(c.x, c.z) / 100.0f; }
float Heading(const online::CharacterState& c) {
  return static_cast<float>(c.yaw) * 360.0f / 65536.0f;
}
// The turn from a to b the short way round, degrees in (-180, 180].
float Turn(float a, float b) { return static_cast<float>(std::remainder(b - a, 360.0)); }

void Place(Character& ch, glm::vec2 ground, float heading) {
  Transform& t = ch.transform();
  const glm::vec3 p = t.position();
  t.SetPositionAndRotation(glm::vec3(ground.x, p.y, ground.y), math::Euler(0.0f, heading, 0.0f));
}

}  // namespace

std::unique_ptr<ClientMirror> ClientMirror::Start(const ClientMirrorSetup& setup,
                                                  std::string& error) {
  if (setup.seat < 0 || setup.seat >= kSeats) {
    error = "seat " + std::to_string(setup.seat) + " is no seat (0 the maniac, 1 to 4 the kids)";
    return nullptr;
  }
  if (!ComponentRegistry::Find("SeatInput")) online::RegisterOnlineTypes();
  // The server's start, so that the generators stand where its own do.
  Time::time = 0;
  Time::timeAsDouble = 0;
  Time::deltaTime = 0;
  Time::frameCount = 0;
  Random::InitState(setup.seed);
  ai::NavBudget::Shared() = ai::NavBudget{};
  LoadResult loaded = SceneManager::LoadImmediately(setup.scene);
  if (!loaded) {
    error = loaded.error.message();
    return nullptr;
  }
  std::unique_ptr<ClientMirror> m(new ClientMirror());
  m->_setup = setup;
  if (!m->Prepare(error)) {
    SceneManager::Unload();
    return nullptr;
  }
  return m;
}

ClientMirror::~ClientMirror() {
  SceneManager::CancelPendingLoad();
  SceneManager::Unload();
}

bool ClientMirror::Prepare(std::string& error) {
  // The components start (the generators are made) in the first frame.
  SceneManager::Frame(kOnlineFrameTime);
  GameController* gc = GameController::instance.get();
  if (!gc) {
    error = _setup.scene + ": the scene has no match controller";
    return false;
  }
  _characters[kManiacSeat] = gc->maniac;
  for (int seat = 1; seat < kSeats; ++seat)
    if (static_cast<size_t>(seat - 1) < gc->kids.size())
      _characters[static_cast<size_t>(seat)] = gc->kids[static_cast<size_t>(seat - 1)];
  Character* own = SeatCharacter(_setup.seat);
  if (!own) {
    error = _setup.scene + ": the map has no character for seat " + std::to_string(_setup.seat);
    return false;
  }
  // The single-player's own kid stands in for the first computer kid when a match starts; here
  // the seats' characters are the roster's, so it stays out of the way.
  if (gc->player && !gc->IsKid(gc->player.get()) && !(gc->player == gc->maniac))
    gc->player->gameObject()->SetActive(false);
  // What decides the match is the server's: nothing here repairs, catches, cages or lets out.
  DisableAll<Generator>();
  DisableAll<Maniac>();
  DisableAll<Goal>();
  DisableAll<UserInput>();
  // The AIs stay put (the match never starts here); the own one runs only when asked.
  DisableAll<AIKid>();
  DisableAll<AIManiac>();
  GameObject* go = own->gameObject();
  _kidAI = go->GetComponent<AIKid>();
  _maniacAI = go->GetComponent<AIManiac>();
  auto* input = go->AddComponent<online::SeatInput>();
  input->character = own;
  input->seat = _setup.seat;
  _input = input;
  // As many frames as the server's start, so that each frame here takes its fixed steps as the
  // server's frame of the same number does.
  for (int f = 1; f < kOnlineStartFrames; ++f) SceneManager::Frame(kOnlineFrameTime);
  _applied = {
      0, {}, own->transform().position(), math::HeadingDegrees(own->transform().rotation())};
  return true;
}

Character* ClientMirror::SeatCharacter(int seat) const {
  if (seat < 0 || seat >= kSeats) return nullptr;
  return _characters[static_cast<size_t>(seat)].get();
}

uint32_t ClientMirror::Step(online::SteerInput input) {
  Step(input, _seq + 1);
  return _seq;
}

void ClientMirror::Step(online::SteerInput input, uint32_t seq) {
  // Not sent, or not after the last one sent: nothing the server will answer for.
  const bool numbered = seq > _seq;
  if (numbered) _seq = seq;
  // The others' clock runs with ours, a little behind the server's newest frame, never back and
  // never past the newest snapshot (there is nothing to show beyond it: a late one holds them).
  if (_haveOffset)
    _renderFrame = std::min(
        static_cast<double>(latest()->frame),
        std::max(_renderFrame, static_cast<double>(_frame) + _offset - kInterpolationFrames));
  PlaceOthers();
  if (_input) _input->Steer(input);
  SceneManager::Frame(kOnlineFrameTime);
  ++_frame;
  // An escaped kid's inputs are still numbered and sent (the server skips them): its last place
  // stands in for the prediction.
  const Ref<Character>& own = _characters[static_cast<size_t>(_setup.seat)];
  if (!numbered) {
  } else if (!own.IsEmpty())
    _pending.push_back({seq, input, own->transform().position(),
                        math::HeadingDegrees(own->transform().rotation())});
  else
    _pending.push_back({seq, input, _applied.position, _applied.heading});
  while (_pending.size() > kMaxPending) {
    _applied = _pending.front();
    _pending.pop_front();
  }
}

std::optional<online::InputBatch> ClientMirror::Batch() const {
  if (_pending.empty()) return std::nullopt;
  online::InputBatch b;
  const size_t n = std::min(_pending.size(), static_cast<size_t>(online::kMaxInputsPerBatch));
  b.firstSeq = _pending[_pending.size() - n].seq;
  b.ackFrame = ackFrame();
  for (size_t i = _pending.size() - n; i < _pending.size(); ++i)
    b.inputs.push_back(_pending[i].input);
  return b;
}

void ClientMirror::Take(const online::Snapshot& snapshot, uint32_t lastInputSeq) {
  if (latest() && snapshot.frame <= latest()->frame) return;
  // The server's frame against ours, smoothed over a few snapshots so that the jitter of their
  // arrival does not shake the others' clock.
  const double offset = static_cast<double>(snapshot.frame) - static_cast<double>(_frame);
  if (!_haveOffset) {
    _offset = offset;
    _haveOffset = true;
    _renderFrame = static_cast<double>(snapshot.frame) - kInterpolationFrames;
  } else {
    _offset += 0.1 * (offset - _offset);
  }
  _snapshots.push_back(snapshot);
  while (_snapshots.size() > kKeptSnapshots) _snapshots.pop_front();
  TakeWorld(snapshot);
  if (static_cast<size_t>(_setup.seat) < snapshot.characters.size())
    Reconcile(snapshot.characters[static_cast<size_t>(_setup.seat)], lastInputSeq);
}

void ClientMirror::TakeWorld(const online::Snapshot& s) {
  if (GeneratorController::instance) {
    const auto& gens = GeneratorController::instance->generatorsList;
    for (size_t i = 0; i < gens.size() && i < s.generators.size(); ++i)
      if (gens[i])
        gens[i]->SetHealth(gens[i]->healthMax * static_cast<float>(s.generators[i]) /
                           static_cast<float>(online::kFractionOne));
  }
  bool anyOpen = false;
  if (GoalManager::instance) {
    const auto& goals = GoalManager::instance->goalList;
    for (size_t i = 0; i < goals.size() && i < s.exits.size(); ++i)
      if (goals[i]) {
        goals[i]->active = s.exits[i] != 0;
        anyOpen |= goals[i]->active;
      }
  }
  // The own AI heads for the exits once they open, as the controller tells the server's AIs.
  if (anyOpen && !_exitsKnown) {
    _exitsKnown = true;
    if (_kidAI) _kidAI->canExit = true;
    if (_maniacAI) _maniacAI->canExit = true;
  }
  if (CageController::instance) {
    const auto& cages = CageController::instance->cageList;
    for (size_t i = 0; i < cages.size() && i < s.cages.size(); ++i)
      if (cages[i]) cages[i]->isFull = s.cages[i].occupant != online::kNoOccupant;
  }
  for (int seat = 0; seat < kSeats && static_cast<size_t>(seat) < s.characters.size(); ++seat)
    SetStatus(seat, s.characters[static_cast<size_t>(seat)].status);
}

void ClientMirror::SetStatus(int seat, CharacterStatus status) {
  CharacterStatus& was = _status[static_cast<size_t>(seat)];
  const Ref<Character>& ch = _characters[static_cast<size_t>(seat)];
  if (status == was || !ch) {
    was = status;
    return;
  }
  const bool wasFree = was == CharacterStatus::Free;
  was = status;
  if (status == CharacterStatus::Escaped) {
    // The server took it off the map; so does the mirror, so that the AI forgets it too.
    Destroy(ch->gameObject());
    return;
  }
  const bool free = status == CharacterStatus::Free;
  if (free == wasFree) return;
  ch->SetIsDead(!free);
  ch->SetBodyInPlay(free);
  if (!free && _maniacAI && _aiStarted) _maniacAI->OnKidCatched(ch.get());
}

void ClientMirror::Reconcile(const online::CharacterState& server, uint32_t lastInputSeq) {
  Character* own = SeatCharacter(_setup.seat);
  if (!own || server.status == CharacterStatus::Escaped) return;
  // The prediction as it stood after the newest input the server applied.
  while (!_pending.empty() && _pending.front().seq <= lastInputSeq) {
    _applied = _pending.front();
    _pending.pop_front();
  }
  const glm::vec3 now = own->transform().position();
  const float heading = math::HeadingDegrees(own->transform().rotation());
  glm::vec2 at = Ground(server);
  float facing = Heading(server);
  if (server.status == CharacterStatus::Free) {
    // The server's state plus what the still unapplied inputs did here.
    at += glm::vec2(now.x - _applied.position.x, now.z - _applied.position.z);
    facing += Turn(_applied.heading, heading);
  }
  const glm::vec2 shift = at - glm::vec2(now.x, now.z);
  const float turn = Turn(heading, facing);
  _lastCorrection = glm::length(shift);
  // The kept predictions move with the character, so the next snapshot measures from them.
  for (Predicted& p : _pending) {
    p.position += glm::vec3(shift.x, 0.0f, shift.y);
    p.heading += turn;
  }
  _applied.position = glm::vec3(server.x / 100.0f, _applied.position.y, server.z / 100.0f);
  _applied.heading = Heading(server);
  if (_lastCorrection > 0.0005f || std::abs(turn) > 0.01f) Place(*own, at, heading + turn);
}

void ClientMirror::PlaceOthers() {
  if (_snapshots.empty()) return;
  // The two snapshots around the render frame; past the newest, the newest holds.
  const online::Snapshot* a = &_snapshots.front();
  const online::Snapshot* b = a;
  for (const online::Snapshot& s : _snapshots) {
    if (static_cast<double>(s.frame) <= _renderFrame) a = &s;
    b = &s;
    if (static_cast<double>(s.frame) > _renderFrame) break;
  }
  if (static_cast<double>(b->frame) <= _renderFrame) a = b;
  const double span = static_cast<double>(b->frame) - static_cast<double>(a->frame);
  const float t =
      span > 0 ? static_cast<float>(std::clamp((_renderFrame - a->frame) / span, 0.0, 1.0)) : 1.0f;
  for (int seat = 0; seat < kSeats; ++seat) {
    if (seat == _setup.seat) continue;
    const Ref<Character>& ch = _characters[static_cast<size_t>(seat)];
    const auto i = static_cast<size_t>(seat);
    if (!ch || i >= a->characters.size() || i >= b->characters.size()) continue;
    const online::CharacterState& from = a->characters[i];
    const online::CharacterState& to = b->characters[i];
    glm::vec2 p = Ground(to);
    float h = Heading(to);
    if (glm::length(Ground(to) - Ground(from)) > kJump) {
      if (t < 1.0f) p = Ground(from), h = Heading(from);
    } else {
      p = Ground(from) + (Ground(to) - Ground(from)) * t;
      h = Heading(from) + Turn(Heading(from), Heading(to)) * t;
    }
    Place(*ch, p, h);
    _shown[i].position = glm::vec3(p.x, ch->transform().position().y, p.y);
    _shown[i].yaw = h;
    // Run or stand as the server's character did between the two.
    const bool moving = glm::length(Ground(to) - Ground(from)) > 0.001f;
    ch->inputVelocity = glm::vec3(0.0f);
    if (moving != ch->isMoving) {
      ch->isMoving = moving;
      if (ch->animator) ch->animator->SetBool(ch->runAnimation, moving);
    }
  }
}

ClientMirror::Shown ClientMirror::ShownCharacter(int seat) const {
  if (seat < 0 || seat >= kSeats) return {};
  const Ref<Character>& ch = _characters[static_cast<size_t>(seat)];
  if (ch.IsEmpty()) return {};
  Shown shown = _shown[static_cast<size_t>(seat)];
  if (seat == _setup.seat || _snapshots.empty()) {
    // The own character where the prediction has it (an escaped one at its last place).
    shown.position = ch->transform().position();
    shown.yaw = math::HeadingDegrees(ch->transform().rotation());
  }
  shown.status = _status[static_cast<size_t>(seat)];
  return shown;
}

online::SteerInput ClientMirror::Autopilot() {
  const online::Snapshot* s = latest();
  Character* own = SeatCharacter(_setup.seat);
  if (!s || s->phase != online::MatchPhase::Playing || !own || own->IsDead()) return {};
  if (!_aiStarted) {
    _aiStarted = true;
    if (_kidAI) _kidAI->StartGame();
    if (_maniacAI) _maniacAI->StartGame();
  }
  // The AI hands its heading to the character itself; run it, read what it handed, and put the
  // character back as it was: the heading goes to the server as input, and the character takes
  // it in Step like any other input.
  Transform& t = own->transform();
  const glm::quat rotation = t.rotation();
  const glm::vec3 velocity = own->inputVelocity;
  const bool moving = own->isMoving;
  const glm::vec3 lastPos = own->lastPos;
  const int dir = own->dir;
  const glm::vec3 untouched(std::nanf(""));
  own->inputVelocity = untouched;
  own->isMoving = true;  // so that a stop is seen as one
  const float dt = Time::deltaTime;
  Time::deltaTime = kOnlineFrameTime;
  glm::vec3 heading(0.0f);
  bool steered = false;
  if (_kidAI) {
    _kidAI->Update();
    heading = _kidAI->prevDir;
  } else if (_maniacAI) {
    _maniacAI->Update();
    heading = _maniacAI->prevDir;
  }
  Time::deltaTime = dt;
  // NaN left in place: the AI handed nothing (it waits); zero: it stopped.
  steered = !std::isnan(own->inputVelocity.x) && glm::length(own->inputVelocity) > 0.0f;
  t.SetRotation(rotation);
  own->inputVelocity = velocity;
  own->isMoving = moving;
  own->lastPos = lastPos;
  own->dir = dir;
  if (!steered) return {};
  return online::SteerInput::FromDirection({heading.x, heading.z});
}

}  // namespace fb::app

#pragma once
// ClientMirror: the client's copy of an online match (`fusebox join`). It loads the same map
// with the same seed (so the generators stand where the server's do), steers its own seat's
// character from its own inputs at once, the same steering and physics as the server's
// (prediction), and puts it right on each snapshot: the server's state plus the motion of the
// inputs the server has not applied yet (reconciliation). The other characters are shown between
// the two snapshots around a moment about 100 ms behind the newest (interpolation).
//
// Nothing is decided here: the components that would decide a catch, a repair, an escape or a
// cage are switched off, and the match is never started on the client. Generators, cages, exits,
// the clock and every character's status come from the snapshots alone.
//
// One ClientMirror per process, for the reasons OnlineMatch gives (the engine's process-wide
// state); it runs at OnlineMatch's frame time, one Step per frame.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Ref.h"
#include "game/online/Messages.h"
#include "game/online/Seats.h"

namespace fb {
class Character;
class AIKid;
class AIManiac;
}  // namespace fb

namespace fb::app {

struct ClientMirrorSetup {
  std::string scene = "Game2";  // a scene name (letters, digits, _ and -)
  int seed = 0;                 // the match's seed, as the room tells it
  int seat = 0;                 // [0, online::kSeats): the seat this client holds
};

class ClientMirror {
 public:
  // How far behind the newest snapshot the other characters are shown, in server frames.
  static constexpr double kInterpolationFrames = 6;  // 100 ms at 60 frames a second
  // The inputs kept for reconciling: more unapplied than this (five seconds' worth) and the
  // oldest are forgotten.
  static constexpr size_t kMaxPending = 300;

  // Nothing, with the reason, for a scene that does not load or a seat out of range.
  static std::unique_ptr<ClientMirror> Start(const ClientMirrorSetup& setup, std::string& error);
  ~ClientMirror();
  ClientMirror(const ClientMirror&) = delete;
  ClientMirror& operator=(const ClientMirror&) = delete;

  // One local frame: the own character takes `input` in this frame (as the server will once it
  // has it), the others move on toward their interpolated places. Returns the input's number
  // (1, 2, ...), the one to send it under.
  uint32_t Step(online::SteerInput input);
  // The same, for an input a sender numbered itself (app/join's InputSender): `seq` is the number
  // it goes to the server under, above every one before; 0 for an input the sender held back,
  // which the character takes here all the same and the next snapshot puts right.
  void Step(online::SteerInput input, uint32_t seq);
  // The newest inputs the server has not reported applied, oldest first, at most
  // online::kMaxInputsPerBatch, acknowledging the newest snapshot taken; nothing before the
  // first Step. Resending what the server already has changes nothing there. For inputs Step
  // numbered itself (a sender of its own makes its own batches).
  std::optional<online::InputBatch> Batch() const;

  // A snapshot the client rebuilt (online::Apply of the server's delta), with the delta's
  // lastInputSeq: the world takes its state, the own character is put right. A snapshot no newer
  // than the newest taken is ignored.
  void Take(const online::Snapshot& snapshot, uint32_t lastInputSeq);

  // The steering the game's own AI (a kid's or the maniac's, as the seat is) would hand the own
  // character now, from the mirror's state; zero until the match plays or while caught.
  // Call once a frame, before Step.
  online::SteerInput Autopilot();

  struct Shown {
    glm::vec3 position{0.0f};  // world units
    float yaw = 0;             // heading, degrees clockwise from +z seen from above
    online::CharacterStatus status = online::CharacterStatus::Free;
  };
  // Where to draw a seat's character now: the own one predicted, the others interpolated.
  Shown ShownCharacter(int seat) const;
  glm::vec3 ShownPosition(int seat) const { return ShownCharacter(seat).position; }

  int seat() const { return _setup.seat; }
  long long frame() const { return _frame; }  // local frames stepped
  // The newest snapshot taken (the baseline of the server's next delta); null before the first.
  const online::Snapshot* latest() const {
    return _snapshots.empty() ? nullptr : &_snapshots.back();
  }
  uint32_t ackFrame() const { return latest() ? latest()->frame : 0; }
  // The server frame the others are shown at.
  double renderFrame() const { return _renderFrame; }
  // How far the last snapshot moved the own character (world units, on the ground).
  float lastCorrection() const { return _lastCorrection; }
  Character* SeatCharacter(int seat) const;

 private:
  ClientMirror() = default;
  bool Prepare(std::string& error);
  void TakeWorld(const online::Snapshot& s);
  void Reconcile(const online::CharacterState& server, uint32_t lastInputSeq);
  void PlaceOthers();
  void SetStatus(int seat, online::CharacterStatus status);

  struct Predicted {
    uint32_t seq;
    online::SteerInput input;
    glm::vec3 position;  // the own character after this input's frame
    float heading;       // degrees
  };
  ClientMirrorSetup _setup;
  std::array<Ref<Character>, online::kSeats> _characters{};
  std::array<online::CharacterStatus, online::kSeats> _status{};
  std::array<Shown, online::kSeats> _shown{};  // the others' interpolated places
  Ref<online::SeatInput> _input;
  Ref<AIKid> _kidAI;
  Ref<AIManiac> _maniacAI;
  bool _aiStarted = false, _exitsKnown = false;
  std::deque<Predicted> _pending;                 // own inputs the server has not reported applied
  Predicted _applied{0, {}, glm::vec3(0.0f), 0};  // the prediction after the newest applied
  uint32_t _seq = 0;
  long long _frame = 0;
  std::deque<online::Snapshot> _snapshots;  // the newest second or so, oldest first
  double _offset = 0;                       // server frame minus local frame at arrival, smoothed
  bool _haveOffset = false;
  double _renderFrame = 0;
  float _lastCorrection = 0;
};

}  // namespace fb::app

#pragma once
// OnlineMatch: the server's match for one room. The same map, the same components and the same
// frame loop as a single-player match, at the headless frame time (1/60 s, fixed steps of
// 0.02 s): the seats people hold are steered by their inputs (SeatInput), every other seat by the
// game's own AI, and every rule (catch, repair, escape, cage, the clock) is the game's, decided
// here and nowhere else. The same setup and the same inputs frame by frame give the same match,
// and SaveReplay writes it as a replay that `fusebox run --replay FILE` plays to the same end.
//
// One OnlineMatch per process: the engine and the game keep process-wide state (the active
// scene, the shared Random, the clock, the log, the UI's callback lists), so a second match in
// the same process would share them. The server forks a worker process per room for this reason
// (engine/net/WebSocketServer.h).
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/headless/MatchDriver.h"
#include "app/headless/Replay.h"
#include "app/headless/StateHash.h"
#include "engine/core/Ref.h"
#include "game/online/Messages.h"
#include "game/online/Seats.h"

namespace fb {
class Character;
class AIKid;
class AIManiac;
}  // namespace fb

namespace fb::app {

// The headless frame time every online match runs at, seconds.
constexpr float kOnlineFrameTime = 1.0f / 60.0f;
// Frames a match takes to start before its first Step (the components start, the side is
// pressed, the seats are taken). The client's mirror runs as many, so that its frames take their
// fixed steps in the same rhythm as the server's (five in six frames).
constexpr int kOnlineStartFrames = 3;

struct OnlineMatchSetup {
  int seed = 0;
  std::string difficulty = "normal";  // "easy", "normal" or "hard": the computer players' level
  std::array<bool, online::kSeats> human{};  // seat 0 the maniac, 1..4 the kids
  std::string scene = "Game2";               // a scene name (letters, digits, _ and -)
};

class OnlineMatch {
 public:
  // Loads the scene, presses the side the seats call for (online::StartsAsManiac: it picks the
  // level's row, as the side a single-player picks it) and gives each seat to its player or to
  // the computer; the match clock runs from the first Step. Whoever holds which seat, the match
  // ends at the fourth kid's escape (the kids' side wins) or when the clock runs out (the
  // maniac's side wins); one kid's escape ends it for nobody. Nothing and the reason in `error`
  // for a scene that does not load or an unknown difficulty.
  static std::unique_ptr<OnlineMatch> Start(const OnlineMatchSetup& setup, std::string& error);
  ~OnlineMatch();
  OnlineMatch(const OnlineMatch&) = delete;
  OnlineMatch& operator=(const OnlineMatch&) = delete;

  // One frame of kOnlineFrameTime: each human seat's character takes its entry of `inputs` (a
  // computer seat's entry is ignored). Still steps after the match is over (the result stays).
  void Step(const std::array<online::SteerInput, online::kSeats>& inputs);
  // A player dropped (false): the seat is the computer's from the next frame on, its AI planning
  // afresh from where the character stands. Rejoined (true): the seat is the player's again,
  // standing until its first input. The seat's speed follows: the level's factor applies to
  // computer players only, as in single-player, and every computer player of a side, the one on
  // the controller's own character too, plays by the same row. Does nothing for a seat out of range
  // or without a character, or when the seat already is as asked.
  void SetHuman(int seat, bool human);
  bool IsHuman(int seat) const;

  // The match as it stands after the last Step: characters in seat order (an escaped kid keeps its
  // entry, Escaped, at its last place), generators in the controller's order, cages in the cage
  // controller's order, exits in the exit registry's order, the match clock and its phase.
  // `frame` is frame() (1 after the first Step).
  online::Snapshot TakeSnapshot() const;
  bool Over() const;
  // How the match ended from that seat's side: the maniac (seat 0) wins with the maniac side,
  // the kids with the kids' side; the scores are the result panel's, the same for every seat.
  // Unfinished while the match goes on or for a seat out of range.
  MatchResult ResultFor(int seat) const;
  // Exactly `fusebox run`'s result line ("Result: ...") for that seat's side, without the newline
  // (the "No result yet" line while the match goes on).
  std::string ResultLine(int seat) const;
  // Steps taken so far.
  long long frame() const { return _frame; }
  // The seat each character of the snapshot stands for, and the characters themselves (null
  // for a seat the map lacks; absent once a kid escaped).
  Character* SeatCharacter(int seat) const;
  const OnlineMatchSetup& setup() const { return _setup; }
  const StateHasher& hasher() const { return _hasher; }

  // The match so far as a replay (every seat's inputs by server frame, when each seat was held,
  // the seed, level, scene, the state hashes and the result from the side of `resultSeat`, by
  // default the seat the controller started on: the maniac when a person held it, else the first
  // kid). SaveReplay writes it through OutputFile; false with a reason.
  Replay MakeReplay(int resultSeat = -1) const;
  bool SaveReplay(const std::string& path, std::string& error) const;
  bool SaveReplay(const std::string& path, int resultSeat, std::string& error) const;

 private:
  OnlineMatch() = default;
  bool TakeSeats(std::string& error);
  void SetComputer(int seat, bool computer);
  void ObserveCages();

  struct Seat {
    Ref<Character> character;  // kept after an escape: its last place stays readable
    Ref<online::SeatInput> input;
    Ref<AIKid> kidAI;
    Ref<AIManiac> maniacAI;
    bool human = false;
    float humanSpeed = 0, computerSpeed = 0;  // moveSpeed as a player's and as the computer's
  };
  struct CageSeen {
    int occupant = -1;  // seat, or -1
    long long since = 0;
  };
  OnlineMatchSetup _setup;
  std::array<Seat, online::kSeats> _seats{};
  std::vector<CageSeen> _cages;
  long long _frame = 0;
  StateHasher _hasher;
  // What the replay needs: the held seats at the start, each change and each seat's inputs
  // whenever they change (a held drag repeats frame after frame).
  std::array<bool, online::kSeats> _startHuman{};
  std::vector<Replay::SeatChange> _changes;
  std::vector<Replay::SeatSteer> _steers;
  std::array<online::SteerInput, online::kSeats> _lastSteer{};
  bool _startsAsManiac = false;
};

// `fusebox run --replay FILE` for a replay of an online match: plays it headless frame for frame
// through OnlineMatch, checks each state hash, prints the result line from the recorded seat's
// side. 0 when it played out the same, 3 when it went another way, 1 for a file fault.
int RunOnlineReplayHeadless(const Options& o, const Replay& r);

}  // namespace fb::app

#pragma once
// Replay: a played match as the window saw it (the scene, the seed, the side, every frame's time
// and the pointer events each frame took in, the screen size), enough for the same game to play
// it again frame for frame; and the state hashes taken every 10 s of match time, so a replay
// that goes another way says where.
//
//   {"replay": 1, "scene": "Game2", "seed": 0, "side": "kid", "difficulty": "hard",
//    "screen": [1280, 720], "dt": [0.0166, 0.0171, ...],
//    "events": [{"frame": 12, "type": "down", "x": 640, "y": 200}, ...],
//    "sizes": [{"frame": 300, "w": 1600, "h": 900}],
//    "hashes": [{"time": 10, "hash": "9c1f0a3b5d7e2f41"}, ...], "final": "0a7c...",
//    "result": {"outcome": "ПОБЕДА", "maniac": 320, "kids": 2100, "reward": 2100, "time": 95.3},
//    "start": {"reload": true, "random": {"words": [1, 2, 3, 4], "seed": 8},
//              "clock": 212.5, "time": 212.49, "deltaTime": 0.0166, "frame": 12750,
//              "difficulty": "normal"}}
//
// A file holds one match: the window begins a new recording each time the scene (re)loads (the
// first load, "Play again", the menu's restart), from the state the session stood in then.
//
// A match played online (app/headless/OnlineMatch.h) is a replay with an "online" block: the
// seats people held when it began, each seat's steering from the frame it changed on ([frame,
// seat, x, z], the wire's units), when a seat went to the computer or back, and the seat whose
// side "result" is told from. Its "dt" holds the server's frames (1/60 s each) and it has no
// pointer events: the seats' steering stands for them.
//    "online": {"human": [true, false, true, false, false], "seat": 0,
//               "steer": [[0, 0, 32767, 0], [0, 2, 0, -32767], [95, 0, 0, 0]],
//               "changes": [{"frame": 300, "seat": 2, "human": false}]}
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "app/headless/Options.h"
#include "app/headless/StateHash.h"
#include "engine/input/Input.h"
#include "engine/random/Random.h"

namespace fb::app {

struct MatchResult;

constexpr int kReplaySeats = 5;  // an online match's seats: 0 the maniac, 1..4 the kids

struct Replay {
  std::string scene = "Game2";  // a scene name (letters, digits, _ and -)
  int seed = 0;
  std::string side;  // "kid", "maniac" or "" (no match started)
  // The level the match was played at ("easy", "normal", "hard"; "" none). Files written before
  // the window kept it hold the level when the recording began, as `start.difficulty` does now.
  std::string difficulty;
  bool autopilot = false;        // the player's character was under computer control
  glm::ivec2 screen{1280, 720};  // pixels at frame 0 [Limit: 1..16384]
  std::vector<float> dt;         // one per frame, seconds [Limit: (0, 1]]
  struct Timed {
    long long frame;  // [Limit: 0..dt.size()), non-decreasing
    PointerEvent event;
  };
  std::vector<Timed> events;
  struct Size {
    long long frame;
    glm::ivec2 size;
  };
  std::vector<Size> sizes;  // screen size changes, frame order
  std::vector<StateCheck> hashes;
  uint64_t finalHash = 0;  // the state after the last frame (0: not taken)
  // The result the window saw; outcome "" when the match did not finish.
  std::string outcome;
  int maniacScore = 0, kidsScore = 0, reward = 0;
  float matchTime = 0;
  // Where the session stood when the recording began, just before the scene loaded. A match after
  // "Play again" starts with the scene reloading in its first frame and the shared generator and
  // the clocks as the earlier matches left them; the defaults are a fresh program (a file
  // without "start" is the window's first match).
  struct Start {
    bool reload = false;      // the scene loads in frame 0 (else before frame 0)
    bool hasRandom = false;   // false: the generator as `seed` leaves it
    Random::State random{};   // the generator's words and its last seed
    double clock = 0;         // Time::timeAsDouble, seconds [Limit: 0..1e9]
    float time = 0;           // Time::time, seconds [Limit: 0..1e9]
    float deltaTime = 0;      // Time::deltaTime, seconds [Limit: 0..1]
    uint64_t frameCount = 0;  // Time::frameCount [Limit: 0..2^53]
    // The level the menu stood at (its presses are in the events); "": the file is older and
    // `difficulty` says it.
    std::string difficulty;
  } start;
  // An online match's seats (`online` false: a match played on one screen).
  struct SeatChange {
    long long frame;  // [Limit: 0..dt.size()), non-decreasing
    int seat;         // [Limit: 0..kReplaySeats)
    bool human;       // held by a person from this frame on (else the computer's)
  };
  struct SeatSteer {
    long long frame;  // [Limit: 0..dt.size()), non-decreasing
    int seat;         // [Limit: 0..kReplaySeats)
    int x, z;         // the seat's steering from this frame on, [Limit: -32767..32767] each
  };
  bool online = false;
  std::array<bool, kReplaySeats> human{};  // the seats held when the match began
  int resultSeat = 0;                      // the seat whose side `outcome` is told from
  std::vector<SeatSteer> steers;
  std::vector<SeatChange> changes;
};

constexpr size_t kKeptReplays = 20;  // the newest replays kept in the user's folder

std::string ReplayToJson(const Replay& r);
// Parses and checks a replay (every limit above; at most 64 MiB of text); false with a reason
// naming `label`, the JSON path and the fault, and `out` untouched.
bool ReplayFromJson(const std::string& text, const std::string& label, Replay& out,
                    std::string& error);
bool LoadReplay(const std::string& path, Replay& out, std::string& error);
// Writes through a temporary file and a rename. False with a reason.
bool SaveReplay(const std::string& path, const Replay& r, std::string& error);

// The options a recording plays with: `given` with the recording's scene, seed, the menu's
// level where the recording began, and autopilot, and no side button pressed or input script of
// its own (the recording has both).
Options ReplayOptions(const Options& given, const Replay& r);
// After SetUpMatch and before frame 0: puts the shared generator and the clocks back where the
// recording began and loads its scene (at once, or queued for frame 0 for a reload start). False
// with a message when the scene cannot be loaded.
bool StartReplay(const Replay& r, std::string& error);

// Records the window's matches one at a time: Begin just before the scene (re)loads, Frame after
// every stepped frame.
class ReplayRecorder {
 public:
  // Takes the session's state now (the generator, the clocks) as the recording's start; `reload`
  // when the scene loads inside the coming frame. `hashesBefore`: state hashes the session took
  // before this match (they belong to the earlier ones).
  void Begin(const std::string& scene, int seed, glm::ivec2 screen, bool reload,
             size_t hashesBefore);
  // The frame just stepped with `dt` and the events Input took in, at `screen` pixels.
  void Frame(float dt, glm::ivec2 screen);
  // The recording so far, ready to write: the result and the state hashes of this match from
  // the session's `hashes`, the state now as its final state.
  const Replay& Finish(const std::vector<StateCheck>& hashes, const MatchResult& result);
  Replay& replay() { return _r; }
  long long frames() const { return static_cast<long long>(_r.dt.size()); }

 private:
  Replay _r;
  glm::ivec2 _screen{0, 0};
  size_t _hashesBefore = 0;
};

// The replays folder's next file name ("replay-20261223-164501.json"; "-2" and up when taken),
// and the pruning that keeps the newest `keep` replay files there (by name: they sort by time)
// and removes the side files of writes that never finished ("replay-*.json.tmp*" over a minute
// old). Links and folders of such names are left alone.
std::string NewReplayPath(const std::string& folder);
void PruneReplays(const std::string& folder, size_t keep);

// `fusebox run --replay FILE`: plays the recording headless, frame for frame, checks each
// state hash against the recorded one and prints the result. 0 when it played out the same,
// 3 when it went another way (it stops at the first differing hash and reports it), 1 for a
// file fault.
int RunReplayHeadless(const Options& o);

}  // namespace fb::app

#pragma once
// Replay: a played match as the window saw it (the scene, the seed, the side, every frame's time
// and the pointer events each frame took in, the screen size), enough for the same game to play
// it again frame for frame; and the state hashes taken every 10 s of match time, so a replay
// that goes another way says where.
//
//   {"replay": 1, "scene": "Game2", "seed": 0, "side": "kid", "difficulty": "",
//    "screen": [1280, 720], "dt": [0.0166, 0.0171, ...],
//    "events": [{"frame": 12, "type": "down", "x": 640, "y": 200}, ...],
//    "sizes": [{"frame": 300, "w": 1600, "h": 900}],
//    "hashes": [{"time": 10, "hash": "9c1f0a3b5d7e2f41"}, ...], "final": "0a7c...",
//    "result": {"outcome": "ПОБЕДА", "maniac": 320, "kids": 2100, "reward": 2100, "time": 95.3}}
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "app/StateHash.h"
#include "engine/input/Input.h"

namespace fb::app {

struct Options;
struct MatchResult;

struct Replay {
  std::string scene = "Game2";  // a scene name (letters, digits, _ and -)
  int seed = 0;
  std::string side;        // "kid", "maniac" or "" (no match started)
  std::string difficulty;  // the level when the recording began ("easy", "normal", "hard"; "" none)
  bool autopilot = false;  // the player's character was under computer control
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

// Records the window's match: call Frame after every stepped frame.
class ReplayRecorder {
 public:
  void Begin(const std::string& scene, int seed, glm::ivec2 screen);
  // The frame just stepped with `dt` and the events Input took in, at `screen` pixels.
  void Frame(float dt, glm::ivec2 screen);
  Replay& replay() { return _r; }
  long long frames() const { return static_cast<long long>(_r.dt.size()); }

 private:
  Replay _r;
  glm::ivec2 _screen{0, 0};
};

// The replays folder's next file name ("replay-20261223-164501.json"; "-2" and up when taken),
// and the pruning that keeps the newest `keep` replay files there (by name: they sort by time).
std::string NewReplayPath(const std::string& folder);
void PruneReplays(const std::string& folder, size_t keep);

// `fusebox run --replay FILE`: plays the recording headless, frame for frame, checks each
// state hash against the recorded one and prints the result. 0 when it played out the same,
// 3 when it went another way (the first differing hash is reported), 1 for a file fault.
int RunReplayHeadless(const Options& o);

}  // namespace fb::app

#pragma once
// Command-line options of `fusebox`.
#include <string>
#include <vector>

namespace fb::app {

// Headless frame times: from a tenth of a millisecond (an hour-long match is then 36 million
// frames) up to one second.
inline constexpr float kMinFrameTime = 0.0001f;
inline constexpr float kMaxFrameTime = 1.0f;

struct Options {
  std::string command;  // "" (the window), "run", "sim", "bake"
  bool help = false;
  // Shared by the runner and the window.
  std::string scene = "Game2";
  long long frames = -1;  // -1: until the match ends (run) or forever (window)
  float dt = 1.0f / 60.0f;
  bool dtGiven = false;  // the window then plays every frame as `dt` instead of the real frame time
  int seed = 0;
  bool seedGiven = false;
  std::string logLevel = "info";
  bool shuffleOrder = false;
  std::string start;                  // "", "kid" or "maniac": press that side button
  std::string difficulty = "normal";  // "easy", "normal" or "hard"
  bool difficultyGiven = false;
  std::string inputFile;  // scripted pointer input
  bool autopilot = false;
  std::string analyticsFile;
  std::string logFile;
  std::string replayFile;
  std::string recordFile;  // window: write the match's recording here (also in a screenshot run) //
                           // play a recorded match instead of the player (window) or headless (run)
  // Window only.
  bool fullscreen = false;
  int width = 1280, height = 720;
  std::string screenshot;
  bool openSettings = false;
  float renderScale = 0;  // 0: the settings' choice (automatic unless pinned there)
  int pixelCost = 0;      // extra fills of every scene pixel (tests of the scale's control)
  std::string
      settingsFile;  // "" : settings.json in the per-user folder (a screenshot run: the defaults)
  // Batch simulator.
  int matches = 10;
  int jobs = 1;
  std::string side = "kid";
  std::string jsonFile, csvFile, reportDir;  // sim results: JSON lines, a table, pictures
  // Baking a navigation mesh.
  std::string outFile;
};

// Parses argv; on a bad flag returns false with one message in `error`.
// Whole frames that fit in `seconds` of game time at the options' frame time; computed in
// double precision from a clamped frame time, so it cannot overflow.
long long FramesFor(double seconds, const Options& o);

bool ParseOptions(int argc, char** argv, Options& out, std::string& error);
const char* UsageText();

}  // namespace fb::app

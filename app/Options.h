#pragma once
// Command-line options of `fusebox`.
#include <string>
#include <vector>

namespace fb::app {

struct Options {
  std::string command;  // "" (the window), "run", "sim"
  bool help = false;
  // Shared by the runner and the window.
  std::string scene = "Game2";
  long long frames = -1;  // -1: until the match ends (run) or forever (window)
  float dt = 1.0f / 60.0f;
  int seed = 0;
  bool seedGiven = false;
  std::string logLevel = "info";
  bool shuffleOrder = false;
  std::string start;      // "", "kid" or "maniac": press that side button
  std::string inputFile;  // scripted pointer input
  bool autopilot = false;
  std::string analyticsFile;
  std::string logFile;
  // Window only.
  bool fullscreen = false;
  int width = 1280, height = 720;
  std::string screenshot;
  bool openSettings = false;
  std::string settingsFile;  // "" : settings.json in the per-user folder (a screenshot run: the defaults)
  // Batch simulator.
  int matches = 10;
  int jobs = 1;
  std::string side = "kid";
};

// Parses argv; on a bad flag returns false with one message in `error`.
bool ParseOptions(int argc, char** argv, Options& out, std::string& error);
const char* UsageText();

}  // namespace fb::app

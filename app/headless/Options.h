#pragma once
// Command-line options of `fusebox`: one table (Options.cpp) names every flag with the commands
// it serves, what its value must be and its help; the parser, the errors and every command's
// help text are made from that table.
#include <string>
#include <vector>

namespace fb::app {

// Headless frame times: from a tenth of a millisecond (an hour-long match is then 36 million
// frames) up to one second.
inline constexpr float kMinFrameTime = 0.0001f;
inline constexpr float kMaxFrameTime = 1.0f;

// The program's version, printed by `fusebox --version`.
const char* VersionText();

struct Options {
  std::string command;  // "" (the window), "run", "sim", "bake", "serve", "join"
  bool help = false;
  bool version = false;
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
  std::string replayFile;  // play a recorded match instead of the player (window) or headless (run)
  std::string recordFile;  // window: write the match's recording here (also in a screenshot run)
  // Window only.
  bool fullscreen = false;
  int width = 1280, height = 720;
  std::string screenshot;
  bool openSettings = false;
  float renderScale = 0;  // with renderScaleGiven: 0 automatic, else pinned there
  bool renderScaleGiven = false;
  int pixelCost = 0;  // extra fills of every scene pixel (tests of the scale's control)
  std::string
      settingsFile;  // "" : settings.json in the per-user folder (a screenshot run: the defaults)
  // Batch simulator.
  int matches = 10;
  int jobs = 1;
  std::string side = "kid";
  std::string jsonFile, csvFile, reportDir;  // sim results: JSON lines, a table, pictures
  std::string compareA, compareB;            // sim --compare: two results files, nothing played
  std::string commandLine;  // the command as given, for the report to say what made it
  // Baking a navigation mesh.
  std::string outFile;
  // Serving the browser build's site.
  int port = 8080;
  std::string siteDir = "build/web/site";
  std::string bindAddress = "127.0.0.1";
  std::vector<std::string> allowOrigins;     // pages of other origins that may open the rooms
  std::string replayDir = "online-replays";  // where every online match's replay is kept
  bool replayDirGiven = false;
  float timeScale = 1;  // the rooms' matches run this much faster than real time
  int maxRooms = 32;
  int maxPlayers = 256;             // the rooms' sockets open at once
  int roomsPerAddress = 5;          // rooms an address may make at once, and again each minute
  std::string redisUrl, publicUrl;  // the room directory several servers share (both or neither)
  // Taking a seat in an online room.
  std::string url;  // ws://HOST[:PORT]/PATH
  bool newRoom = false;
  std::string roomCode;
  int startAt = 1;  // --new: players seated before the match starts
  bool startAtGiven = false;
};

// Whole frames that fit in `seconds` of game time at the options' frame time; computed in
// double precision from a clamped frame time, so it cannot overflow.
long long FramesFor(double seconds, const Options& o);

// Parses argv; on a bad command, flag or value returns false with one message in `error`
// (the flag and what its value must be).
bool ParseOptions(int argc, char** argv, Options& out, std::string& error);

// The help of one command ("" is the window, with the list of commands): its usage, the
// options it takes with their defaults, and the exit codes.
std::string UsageText(const std::string& command = "");
// argv as one line a POSIX shell reads back as the same words.
std::string QuoteCommandLine(int argc, char** argv);

}  // namespace fb::app

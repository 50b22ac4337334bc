#pragma once
// Analytics: the two match notifications that leave the game.
//
// By default each is an information line in the log; with a file set (`--analytics FILE`) each
// is also appended there as one JSON line. The game reads nothing back.
#include <string>

namespace fb {

class Analytics {
 public:
  // "match started", with no level identifier.
  static void MatchStarted();
  // "match finished", with a score.
  static void MatchFinished(int score);
  // Appends JSON lines to `path`, a stream (engine/file/OutputFile.h): false with the message
  // in `error` when it cannot be opened. Empty stops writing. The file before is closed; a
  // failure of its writes stays for Close to report.
  static bool SetFile(const std::string& path, std::string& error);
  // Closes the file: false with the message when a write to it or its close failed since it
  // was set.
  static bool Close(std::string& error);
  // False once a write to the file has failed (the message in `error`).
  static bool Healthy(std::string& error);
};

}  // namespace fb

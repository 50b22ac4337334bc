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
  // Appends JSON lines to `path` (false when it cannot be opened); empty stops writing.
  static bool SetFile(const std::string& path);
};

}  // namespace fb

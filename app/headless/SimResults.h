#pragma once
// What the batch simulator keeps of each match, how a job hands it to the parent process, the
// progress display and the summary.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "app/headless/MatchDriver.h"
#include "app/headless/MatchRecord.h"
#include "app/headless/Options.h"
#include "engine/log/Log.h"

namespace fb::app {

struct MatchStats {
  int seed = 0;
  std::string side;        // "kid" or "maniac": the player's side
  std::string difficulty;  // "easy", "normal" or "hard"
  std::string error;       // why the match could not be played; empty when it was
  MatchResult result;
  bool playerEscaped = false;
  std::vector<MatchEvent> events;
  // Written after the fields above; results files from before they existed read as none.
  std::vector<MatchRelease> releases;
  int exitsOpened = 0;
  StillSpell maniacStill;

  int Count(MatchEvent::Kind k) const;
};

// One line of JSON (no newline) and back; DecodeStats is false on anything it cannot read.
// Times and places are written to the millisecond and millimetre; `exact` writes every float
// as it is, so that DecodeStats gives back the same stats (how a job hands a match to sim, which
// then writes and rounds it as if it had played it itself).
std::string EncodeStats(const MatchStats& s, bool exact = false);
bool DecodeStats(const std::string& line, MatchStats& s);

// A table of one row per match: the columns of CsvHeader.
std::string CsvHeader();
std::string CsvRow(const MatchStats& s);

// One match's log as sim's log file holds it: a block headed "# seed S", its frames counted
// from `firstFrame` (the frame the match began at), so a block reads the same whichever job
// played the match and however many it played before.
std::string MatchLogBlock(int seed, const std::vector<LogLine>& lines, uint64_t firstFrame);

// The 95 % (Wilson score) interval of a rate of `wins` in `n` trials, as fractions.
struct Interval {
  double low = 0, high = 0;
};
Interval WinInterval(int wins, int n);

// On a terminal standard error: one bar that redraws itself (matches done, rate, time left).
// Otherwise: one line per match on standard output.
class SimProgress {
 public:
  explicit SimProgress(size_t total);
  void Done(const MatchStats& s);
  // Ends the bar's line; safe to call more than once.
  void Finish();

 private:
  size_t _total, _done = 0;
  bool _bar;
  bool _open = false;
  std::chrono::steady_clock::time_point _start;
};

void PrintSummary(const Options& o, const std::vector<MatchStats>& all);

}  // namespace fb::app

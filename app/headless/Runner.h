#pragma once
#include <cstdint>
#include <string>

#include "app/headless/Options.h"

namespace fb::app {

// The seed of the visiting order under --shuffle-order for a match of this seed.
uint64_t ShuffleSeed(int seed);

// Sets up the log and the shared random generator from the options; false with a message when
// a log file cannot be opened.
bool SetUpCommon(const Options& o, std::string& error);
// Closes the log file and the analytics file (streams: every write is checked through the
// close). False with the first failure's message, which names the file.
bool FinishCommon(std::string& error);

class MatchDriver;
// What every played match needs first: SetUpCommon, then the driver's input script and analytics
// file. False with one message in `error`.
bool SetUpMatch(const Options& o, MatchDriver& driver, std::string& error);

// `fusebox run`: loads the scene, steps frames at a fixed frame time, prints the log.
// Returns the process exit code.
int RunHeadless(const Options& o);

struct MatchResult;
// The result line `run` prints (without its newline): "Result: ..." for a finished match, "No
// result yet: ..." otherwise.
std::string ResultText(const MatchResult& r);
void PrintResult(const MatchResult& r);

}  // namespace fb::app

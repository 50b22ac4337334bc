#pragma once
// Shell: runs a command line through /bin/sh for tests that drive the real program.
#include <string>

namespace fbtest {

struct ShellResult {
  int code = -1;    // the exit status; -1 when the shell could not start or the command died
  std::string out;  // standard output and standard error, interleaved as written
};

// Runs `cmd` with its standard error joined to standard output and waits for it to end.
ShellResult Shell(const std::string& cmd);

// `s` in single quotes, for paths without quotes of their own (the test's temporary folder).
std::string Quote(const std::string& s);

// Whether xvfb-run is installed (window tests then get a virtual display of their own).
bool HaveXvfbRun();

// `cmd` on a virtual display of its own (xvfb-run, 1280 x 720). The server number comes from the
// process id and `serverOffset`: tests running in parallel must not race for the same display.
std::string OnVirtualDisplay(const std::string& cmd, int serverOffset);

// The text of a file; empty when there is none.
std::string ReadFile(const std::string& path);

// The text of a file the program wrote, which is then removed; empty when there is none.
std::string TakeFile(const std::string& path);

}  // namespace fbtest

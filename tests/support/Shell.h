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

}  // namespace fbtest

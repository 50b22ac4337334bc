#include "tests/support/Shell.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>

namespace fbtest {

ShellResult Shell(const std::string& cmd) {
  ShellResult r;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

bool HaveXvfbRun() { return Shell("command -v xvfb-run >/dev/null").code == 0; }

std::string OnVirtualDisplay(const std::string& cmd, int serverOffset) {
  const int server = 100 + static_cast<int>((getpid() + serverOffset) % 800);
  return "xvfb-run -a -n " + std::to_string(server) + " -s '-screen 0 1280x720x24' " + cmd;
}

std::string ReadFile(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) text.append(buf.data(), n);
    std::fclose(f);
  }
  return text;
}

std::string TakeFile(const std::string& path) {
  std::string text = ReadFile(path);
  std::remove(path.c_str());
  return text;
}

}  // namespace fbtest

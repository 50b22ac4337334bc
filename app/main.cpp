// fusebox: the game in a window, the headless runner, the batch simulator, the site server and
// a headless seat in an online room.
//
// On the desktop the window game is its own program, fusebox-window, next to this one: `run`
// and `sim` then start without mapping SDL, GL, ImGui and the sound libraries, and `fusebox`
// with window options hands its command line over to it unchanged.
#include <cstdio>

#include "app/headless/Bake.h"
#include "app/headless/Options.h"
#if FUSEBOX_HAS_WINDOW
#include "app/window/Play.h"
#endif
#ifdef FUSEBOX_WINDOW_PROGRAM
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>
#endif
#include "app/headless/Replay.h"
#include "app/headless/Runner.h"
#include "app/headless/Sim.h"
#if FUSEBOX_HAS_SERVER
#include "app/server/Serve.h"
#endif
#if FUSEBOX_HAS_JOIN
#include "app/join/Join.h"
#endif
#include "engine/EngineTypes.h"
#include "game/GameTypes.h"

#ifdef FUSEBOX_WINDOW_PROGRAM
namespace {

// Replaces this process by the window program from this program's own folder (never a search
// of PATH), with the same arguments. Returns only when that fails.
int StartWindowProgram(char** argv) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    std::fprintf(stderr, "fusebox: cannot find this program's folder: %s\n", ec.message().c_str());
    return 1;
  }
  const std::string window = (self.parent_path() / FUSEBOX_WINDOW_PROGRAM).string();
  std::vector<char*> args;
  args.push_back(const_cast<char*>(window.c_str()));
  for (char** a = argv + 1; *a; ++a) args.push_back(*a);
  args.push_back(nullptr);
  std::fflush(nullptr);
  execv(window.c_str(), args.data());
  std::fprintf(stderr, "fusebox: cannot start the window game %s: %s\n", window.c_str(),
               std::strerror(errno));
  return 1;
}

}  // namespace
#endif

int main(int argc, char** argv) {
  fb::app::Options options;
  std::string error;
  if (!fb::app::ParseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "fusebox: %s\n", error.c_str());
    return 2;
  }
  options.commandLine = fb::app::QuoteCommandLine(argc, argv);
  if (options.help) {
    std::fputs(fb::app::UsageText(options.command).c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("fusebox %s\n", fb::app::VersionText());
    return 0;
  }
#ifdef FUSEBOX_WINDOW_PROGRAM
  if (options.command.empty()) return StartWindowProgram(argv);
#endif
  if (options.command == "serve") {
#if FUSEBOX_HAS_SERVER
    return fb::server::RunServe(options);
#else
    std::fprintf(stderr, "fusebox: serve is not available in this build\n");
    return 2;
#endif
  }
  fb::RegisterEngineTypes();
  fb::RegisterGameTypes();
#if FUSEBOX_PLAY_ONLY
  // The page hands the program play options only (web/page.js): the headless commands have no
  // way in there, and leaving them out keeps their code out of what a phone downloads.
  if (!options.command.empty()) {
    std::fprintf(stderr, "fusebox: %s is not available in this build\n", options.command.c_str());
    return 2;
  }
#else
  if (options.command == "run" && !options.replayFile.empty())
    return fb::app::RunReplayHeadless(options);
  if (options.command == "run") return fb::app::RunHeadless(options);
  if (options.command == "sim") return fb::app::RunSim(options);
  if (options.command == "bake") return fb::app::RunBake(options);
  if (options.command == "join") {
#if FUSEBOX_HAS_JOIN
    return fb::join::RunJoin(options);
#else
    std::fprintf(stderr, "fusebox: join is not available in this build\n");
    return 2;
#endif
  }
#endif
#if FUSEBOX_HAS_WINDOW
  return fb::app::RunWindow(options);
#else
  std::fprintf(stderr, "fusebox: the window is not available in this build; use `fusebox run`\n");
  return 2;
#endif
}

// fusebox: the game in a window, the headless runner and the batch simulator.
#include <cstdio>

#include "app/Options.h"
#if FUSEBOX_HAS_WINDOW
#include "app/Play.h"
#endif
#include "app/Replay.h"
#include "app/Runner.h"
#include "app/Sim.h"
#include "engine/EngineTypes.h"
#include "game/GameTypes.h"

int main(int argc, char** argv) {
  fb::app::Options options;
  std::string error;
  if (!fb::app::ParseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "fusebox: %s\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(fb::app::UsageText(), stdout);
    return 0;
  }
  fb::RegisterEngineTypes();
  fb::RegisterGameTypes();
  if (options.command == "run" && !options.replayFile.empty())
    return fb::app::RunReplayHeadless(options);
  if (options.command == "run") return fb::app::RunHeadless(options);
  if (options.command == "sim") return fb::app::RunSim(options);
#if FUSEBOX_HAS_WINDOW
  return fb::app::RunWindow(options);
#else
  std::fprintf(stderr, "fusebox: the window is not available in this build; use `fusebox run`\n");
  return 2;
#endif
}

#include "app/Runner.h"

#include <cstdio>
#include <memory>

#include "engine/core/SceneManager.h"
#include "engine/log/Log.h"
#include "engine/random/Random.h"
#include "engine/time/Time.h"

namespace fb::app {

bool SetUpCommon(const Options& o, std::string& error) {
  LogLevel level = LogLevel::Info;
  Log::ParseLevel(o.logLevel, level);
  Log::SetMinLevel(level);
  Log::ClearSinks();
  Log::AddSink(std::make_shared<ConsoleSink>(stdout));
  if (!o.logFile.empty()) {
    auto file = std::make_shared<FileSink>(o.logFile);
    if (!file->ok()) {
      error = "cannot write the log file " + o.logFile;
      return false;
    }
    Log::AddSink(file);
  }
  Random::InitState(o.seed);
  SceneManager::SetShuffleOrder(o.shuffleOrder, static_cast<uint64_t>(o.seed) * 2654435761u + 1);
  return true;
}

int RunHeadless(const Options& o) {
  std::string error;
  if (!SetUpCommon(o, error)) {
    std::fprintf(stderr, "fusebox: %s\n", error.c_str());
    return 1;
  }
  LoadResult r = SceneManager::LoadImmediately(o.scene, /*allowPath=*/true);
  if (!r) {
    std::fprintf(stderr, "fusebox: %s\n", r.error.message().c_str());
    return 1;
  }
  long long frames = o.frames < 0 ? 60 * 60 * 10 : o.frames;
  for (long long f = 0; f < frames; ++f) SceneManager::Frame(o.dt);
  std::printf("Ran %lld frames, %.2f s of game time\n", frames, Time::timeAsDouble);
  SceneManager::Unload();
  return 0;
}

}  // namespace fb::app

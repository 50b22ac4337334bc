/*
 * Plays one match from a set of options and prints how it ended. RunHeadless drives the order:
 * SetUpCommon readies the log, the random generator, the difficulty and the visiting order, the
 * driver prepares itself, the scene loads, and the driver plays it. The closing lines are printed
 * while the scene is still loaded; then it is unloaded and FinishCommon closes the files. The log
 * file lives in one static holder that SetUpCommon fills and FinishCommon empties, so it can
 * outlast a single match.
 */
#include "app/headless/Runner.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "app/headless/MatchDriver.h"
#include "engine/analytics/Analytics.h"
#include "engine/log/Log.h"
#include "engine/random/Random.h"
#include "engine/runtime/SceneManager.h"
#include "engine/time/Time.h"
#include "game/core/Character.h"
#include "game/core/Difficulty.h"
#include "game/core/GameController.h"
#include "game/core/GeneratorController.h"
#include "game/objectives/Generator.h"

namespace fb::app {

// The cast comes first, so the product is taken in 64 unsigned bits and a negative seed wraps
// instead of overflowing. Seed 0 gives 1 and seed 2 gives 5308871523.
uint64_t ShuffleSeed(int seed) { return static_cast<uint64_t>(seed) * 2654435761u + 1; }

namespace {
// The log file of the run, kept to be closed and checked at its end.
std::shared_ptr<FileSink>& LogFile() {
  static std::shared_ptr<FileSink> file;
  return file;
}
}  // namespace

bool SetUpCommon(const Options& o, std::string& error) {
  LogLevel level = LogLevel::Info;
  Log::ParseLevel(o.logLevel, level);
  Log::SetMinLevel(level);
  Log::ClearSinks();
  Log::AddSink(std::make_shared<ConsoleSink>(stdout));
  // A new match set up by the same program (the window's new seed) keeps the file it has.
  std::shared_ptr<FileSink>& file = LogFile();
  // An empty path counts as different too, so a match without a log file closes the one left by
  // the match before.
  if (file && file->path() != o.logFile) {
    std::string ignored;
    file->Close(ignored);
    file.reset();
  }
  if (!o.logFile.empty()) {
    if (!file) file = std::make_shared<FileSink>(o.logFile);
    if (!file->ok()) {
      error = file->openError();
      // Emptied so that a later set-up with the same path opens it again instead of finding this
      // failed sink.
      file.reset();
      return false;
    }
    Log::AddSink(file);
  }
  Random::InitState(o.seed);
  // The window keeps the menu's choice between matches unless the command line names one.
  if (o.difficultyGiven || o.command != "") Difficulty::FromKey(o.difficulty, Difficulty::chosen);
  SceneManager::SetShuffleOrder(o.shuffleOrder, ShuffleSeed(o.seed));
  return true;
}

bool FinishCommon(std::string& error) {
  error.clear();
  std::string why;
  // The exchange empties the holder as it takes the file, so a second call has no file to close.
  // The sink leaves the log before the close, and no line can reach a closed file.
  if (std::shared_ptr<FileSink> file = std::exchange(LogFile(), nullptr)) {
    Log::RemoveSink(file);
    if (!file->Close(why)) error = why;
  }
  // Runs even when the log file failed to close; the earlier message is the one kept.
  if (!Analytics::Close(why) && error.empty()) error = why;
  return error.empty();
}

bool SetUpMatch(const Options& o, MatchDriver& driver, std::string& error) {
  return SetUpCommon(o, error) && driver.Prepare(error);
}

std::string ResultText(const MatchResult& r) {
  char line[256];
  if (!r.over())
    std::snprintf(line, sizeof line, "No result yet: the match clock reads %.1f s",
                  static_cast<double>(r.matchTime));
  else
    std::snprintf(line, sizeof line,
                  "Result: %s  maniac %d  kids %d  reward %d  (match time %.1f s)",
                  OutcomeWord(r.outcome), r.maniacScore, r.kidsScore, r.reward,
                  static_cast<double>(r.matchTime));
  return line;
}

void PrintResult(const MatchResult& r) { std::printf("%s\n", ResultText(r).c_str()); }

// Where the match stands: the generators' repair and the player's score.
void PrintMatchState() {
  if (GeneratorController::instance) {
    std::string line = "Generators:";
    for (const Ref<Generator>& g : GeneratorController::instance->generatorsList)
      if (g)
        line += " " + std::to_string(static_cast<int>(g->health())) + "/" +
                std::to_string(static_cast<int>(g->healthMax));
    std::printf("%s\n", line.c_str());
  }
  if (GameController* gc = GameController::instance.get()) {
    if (gc->player.object())
      std::printf("Player %s: score %d at %s%s\n", gc->player->GetName().c_str(),
                  static_cast<int>(gc->player->score()),
                  ToText(gc->player->transform().position()).c_str(),
                  gc->player ? "" : " (escaped)");
  }
}

int RunHeadless(const Options& o) {
  std::string error;
  MatchDriver driver(o);
  if (!SetUpMatch(o, driver, error)) {
    std::fprintf(stderr, "fusebox: %s\n", error.c_str());
    return 1;
  }
  LoadResult r = SceneManager::LoadImmediately(o.scene, /*allowPath=*/true);
  if (!r) {
    std::fprintf(stderr, "fusebox: %s\n", r.error.message().c_str());
    return 1;
  }
  const MatchResult result = driver.Play(o.dt, HeadlessFrameLimit(o));
  std::printf("Ran %lld frames, %.2f s of game time\n", driver.frames(), Time::timeAsDouble);
  // Reads the controllers of the loaded scene, so it has to come before Unload.
  PrintMatchState();
  PrintResult(result);
  SceneManager::Unload();
  if (!FinishCommon(error)) {
    std::fprintf(stderr, "fusebox: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace fb::app

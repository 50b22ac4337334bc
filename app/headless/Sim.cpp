#include "app/headless/Sim.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/headless/MatchDriver.h"
#include "app/headless/ReportCompare.h"
#include "app/headless/ReportMap.h"
#include "app/headless/Runner.h"
#include "app/headless/SimReport.h"
#include "app/headless/SimResults.h"
#include "engine/log/Log.h"
#include "engine/nav/NavMeshSystem.h"
#include "engine/random/Random.h"
#include "engine/runtime/SceneManager.h"
#include "game/core/Difficulty.h"
#include "game/core/GameController.h"

namespace fb::app {

namespace {

// One match with the options' side on autopilot. The log goes to memory, and to the log file
// when one is named (a block per match, written at once so that parallel jobs do not mix).
MatchStats PlayOne(const Options& base, int seed) {
  Options o = base;
  o.seed = seed;
  o.autopilot = true;
  o.start = base.side;
  MatchStats s;
  s.seed = seed;
  s.side = o.side;
  auto sink = std::make_shared<MemorySink>();
  Log::ClearSinks();
  Log::SetMinLevel(LogLevel::Info);
  Log::AddSink(sink);
  Random::InitState(seed);
  Difficulty::FromKey(o.difficulty, Difficulty::chosen);
  s.difficulty = o.difficulty;
  SceneManager::SetShuffleOrder(o.shuffleOrder, ShuffleSeed(seed));
  SceneManager::ResetClock();
  MatchDriver driver(o);
  if (!driver.Prepare(s.error)) return s;
  if (LoadResult r = SceneManager::LoadImmediately(o.scene, true); !r) {
    s.error = r.error.message();
    return s;
  }
  s.result = driver.Play(o.dt, FramesFor(3600.0, o));  // an hour of game time at most
  if (GameController* gc = GameController::instance.get())
    s.playerEscaped = o.side == "kid" && !gc->player;
  s.events = driver.record().events();
  s.releases = driver.record().releases();
  s.exitsOpened = driver.record().exitsOpened();
  s.maniacStill = driver.record().longestStill();
  SceneManager::Unload();
  Log::ClearSinks();
  if (!o.logFile.empty() && !AppendMatchLog(o.logFile, seed, sink->lines))
    s.error = "cannot write the log file " + o.logFile;
  return s;
}

// Creates (truncates) a file that sim writes at the end, so that a bad path fails first.
bool CanWrite(const std::string& path, const char* what, std::string& error) {
  if (path.empty()) return true;
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    error = std::string("cannot write the ") + what + " " + path;
    return false;
  }
  std::fclose(f);
  return true;
}

// What a match needs that does not depend on its seed, checked once before any is played: the
// scene loads, the input script and the analytics, log and result files can be used. Keeps the
// walkable surface of the map for the report's top view.
bool CheckSetUp(const Options& o, ReportMap& map, std::string& error) {
  Log::ClearSinks();
  Log::SetMinLevel(LogLevel::Error);
  Options probe = o;
  probe.autopilot = true;
  probe.start = o.side;
  MatchDriver driver(probe);
  if (!driver.Prepare(error)) return false;
  LoadResult r = SceneManager::LoadImmediately(o.scene, true);
  if (!r) {
    error = r.error.message();
    return false;
  }
  if (!o.reportDir.empty()) map = ReadReportMap(*SceneManager::active());
  SceneManager::Unload();
  Log::ClearSinks();
  return CanWrite(o.logFile, "log file", error) && CanWrite(o.jsonFile, "JSON file", error) &&
         CanWrite(o.csvFile, "CSV file", error) &&
         (o.reportDir.empty() || PrepareReportDir(o.reportDir, error));
}

bool WriteResults(const Options& o, const std::vector<MatchStats>& all, std::string& error) {
  if (!o.jsonFile.empty()) {
    std::ofstream out(o.jsonFile, std::ios::trunc);
    for (const MatchStats& s : all) out << EncodeStats(s) << '\n';
    if (!out) return error = "cannot write the JSON file " + o.jsonFile, false;
  }
  if (!o.csvFile.empty()) {
    std::ofstream out(o.csvFile, std::ios::trunc);
    out << CsvHeader() << '\n';
    for (const MatchStats& s : all) out << CsvRow(s) << '\n';
    if (!out) return error = "cannot write the CSV file " + o.csvFile, false;
  }
  return true;
}

}  // namespace

int RunSim(const Options& o) {
  if (!o.compareA.empty()) return RunCompare(o);
  // Every match loads the same scene: its navigation mesh is built once (here, by the check)
  // and reused, in the forked players too.
  NavMeshSystem::KeepBuiltMeshes(1);
  std::string error;
  ReportMap map;
  if (!CheckSetUp(o, map, error)) {
    std::fprintf(stderr, "fusebox: %s\n", error.c_str());
    return 1;
  }
  std::vector<MatchStats> all;
  const int n = o.matches;
  const int jobs = std::min(o.jobs, n);
  SimProgress progress(static_cast<size_t>(n));
  auto take = [&](MatchStats s) -> bool {
    if (!s.error.empty()) {
      progress.Finish();
      std::fprintf(stderr, "fusebox: seed %d: %s\n", s.seed, s.error.c_str());
      return false;
    }
    all.push_back(std::move(s));
    progress.Done(all.back());
    return true;
  };
  if (jobs <= 1) {
    for (int i = 0; i < n; ++i)
      if (!take(PlayOne(o, o.seed + i))) return 1;
  } else {
    // Processes, not threads: the engine and the game are single-threaded by design.
    int fds[2];
    if (pipe(fds) != 0) {
      std::fprintf(stderr, "fusebox: cannot create a pipe\n");
      return 1;
    }
    // The jobs take the next match from one shared counter as they finish the last, so a job
    // that drew short matches does not sit idle while another plays long ones. Which process
    // plays a match does not change it: every match loads its scene afresh from its seed.
    static_assert(std::atomic<int>::is_always_lock_free);
    void* shared = mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
      std::fprintf(stderr, "fusebox: cannot share the match counter between jobs\n");
      return 1;
    }
    std::atomic<int>* next = new (shared) std::atomic<int>(0);
    std::fflush(stdout);
    std::fflush(stderr);
    std::vector<pid_t> kids;
    for (int j = 0; j < jobs; ++j) {
      pid_t pid = fork();
      if (pid == 0) {
        close(fds[0]);
        for (int i; (i = next->fetch_add(1)) < n;) {
          std::string line = EncodeStats(PlayOne(o, o.seed + i)) + "\n";
          if (write(fds[1], line.data(), line.size()) < 0) _exit(1);
        }
        _exit(0);
      }
      if (pid < 0) {
        std::fprintf(stderr, "fusebox: cannot start a job\n");
        return 1;
      }
      kids.push_back(pid);
    }
    close(fds[1]);
    FILE* in = fdopen(fds[0], "r");
    std::string line;
    bool ok = true;
    for (int c; ok && in && (c = std::fgetc(in)) != EOF;) {
      if (c != '\n') {
        line += static_cast<char>(c);
        continue;
      }
      MatchStats s;
      if (!DecodeStats(line, s)) {
        s.error = "a job sent a result that cannot be read";
      }
      ok = take(std::move(s));
      line.clear();
    }
    if (!ok)
      for (pid_t p : kids) kill(p, SIGTERM);
    if (in) std::fclose(in);
    for (pid_t p : kids) waitpid(p, nullptr, 0);
    munmap(shared, sizeof(std::atomic<int>));
    if (!ok) return 1;
  }
  progress.Finish();
  std::sort(all.begin(), all.end(),
            [](const MatchStats& a, const MatchStats& b) { return a.seed < b.seed; });
  PrintSummary(o, all);
  if (!WriteResults(o, all, error) ||
      (!o.reportDir.empty() && !WriteReport(o.reportDir, o, all, map, error))) {
    std::fprintf(stderr, "fusebox: %s\n", error.c_str());
    return 1;
  }
  if (!o.reportDir.empty())
    std::printf("  report              %s/index.html\n", o.reportDir.c_str());
  if (static_cast<int>(all.size()) != n) {
    std::fprintf(stderr, "fusebox: %d of %d matches gave no result\n",
                 n - static_cast<int>(all.size()), n);
    return 1;
  }
  return 0;
}

}  // namespace fb::app

#include "app/headless/Sim.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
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
#include "engine/analytics/Analytics.h"
#include "engine/file/OutputFile.h"
#include "engine/log/Log.h"
#include "engine/nav/NavMeshSystem.h"
#include "engine/random/Random.h"
#include "engine/runtime/SceneManager.h"
#include "engine/time/Time.h"
#include "game/core/Difficulty.h"
#include "game/core/GameController.h"

namespace fb::app {

namespace {

// A finished match as sim keeps it: its stats and, with --log-file, its log block.
struct Finished {
  MatchStats stats;
  std::string log;
};

// One match with the options' side on autopilot. The log goes to memory, and into the match's
// block when a log file is named.
Finished PlayOne(const Options& base, int seed) {
  Options o = base;
  o.seed = seed;
  o.autopilot = true;
  o.start = base.side;
  Finished f;
  MatchStats& s = f.stats;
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
  const uint64_t firstFrame = Time::frameCount;
  MatchDriver driver(o);
  if (!driver.Prepare(s.error)) return f;
  if (LoadResult r = SceneManager::LoadImmediately(o.scene, true); !r) {
    s.error = r.error.message();
    return f;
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
  if (std::string why; !Analytics::Close(why)) s.error = why;
  if (!o.logFile.empty()) f.log = MatchLogBlock(seed, sink->lines, firstFrame);
  return f;
}

// What a match needs that does not depend on its seed, checked once before any is played: the
// scene loads, the input script and the analytics file can be used. Keeps the walkable surface
// of the map for the report's top view.
bool CheckSetUp(const Options& o, ReportMap& map, std::string& error) {
  Log::ClearSinks();
  Log::SetMinLevel(LogLevel::Error);
  Options probe = o;
  probe.autopilot = true;
  probe.start = o.side;
  MatchDriver driver(probe);
  if (!driver.Prepare(error)) return false;
  Analytics::Close(error);
  LoadResult r = SceneManager::LoadImmediately(o.scene, true);
  if (!r) {
    error = r.error.message();
    return false;
  }
  if (!o.reportDir.empty()) map = ReadReportMap(*SceneManager::active());
  SceneManager::Unload();
  Log::ClearSinks();
  return o.reportDir.empty() || PrepareReportDir(o.reportDir, error);
}

// sim's result files, written as the matches finish, in seed order: a match that finishes
// before an earlier seed waits for it. --json and --csv are whole files whose lines go into
// FILE.partial; only a run that finishes renames them over FILE, so an interrupted one keeps
// the old FILE and leaves the finished matches in FILE.partial. The log file is a stream.
class SimOutputs {
 public:
  SimOutputs(const Options& o) : _o(o), _next(o.seed) {}

  bool Open(std::string& error) {
    if (!_o.jsonFile.empty() &&
        !_json.OpenWhole(_o.jsonFile, "JSON file", error, _o.jsonFile + ".partial"))
      return false;
    if (!_o.csvFile.empty() &&
        !_csv.OpenWhole(_o.csvFile, "CSV file", error, _o.csvFile + ".partial"))
      return false;
    if (!_o.csvFile.empty() && !_csv.Write(CsvHeader() + "\n")) return error = _csv.error(), false;
    // The stream last: a whole file refused leaves the old log as it was.
    return _o.logFile.empty() || _log.OpenStream(_o.logFile, "log file", false, error);
  }

  // Takes a finished match; writes it and every held one that now follows in seed order. One
  // write per line or block, so a file never ends in half of one.
  bool Add(Finished f, std::string& error) {
    _held.emplace(f.stats.seed, std::move(f));
    for (auto it = _held.find(_next); it != _held.end(); it = _held.find(++_next)) {
      if (!Write(it->second, error)) return false;
      _held.erase(it);
    }
    return true;
  }

  // Writes the held matches too (seed order with gaps), as an interrupted run ends.
  bool Flush(std::string& error) {
    for (auto& [seed, f] : _held)
      if (!Write(f, error)) return false;
    _held.clear();
    return true;
  }

  size_t written() const { return _written; }

  // A finished run: the files in place of the old ones.
  bool Commit(std::string& error) {
    return (_o.jsonFile.empty() || _json.Commit(error)) &&
           (_o.csvFile.empty() || _csv.Commit(error)) && (_o.logFile.empty() || _log.Commit(error));
  }

  // An interrupted or failed run: the side files stay with what was written; the old files too.
  bool Keep(std::string& error) {
    bool ok = true;
    std::string why;
    if (!_o.jsonFile.empty() && !_json.Keep(why)) ok = false, error = why;
    if (!_o.csvFile.empty() && !_csv.Keep(why) && ok) ok = false, error = why;
    if (!_o.logFile.empty() && !_log.Commit(why) && ok) ok = false, error = why;
    return ok;
  }

  // The side files (where the finished matches are, for the message of a run that did not
  // finish) or the targets.
  std::string Where(bool sides) const {
    std::string where;
    for (const OutputFile* f : {&_json, &_csv})
      if (!f->sidePath().empty())
        where += (where.empty() ? "" : " and ") + (sides ? f->sidePath() : f->path());
    return where;
  }

 private:
  bool Write(const Finished& f, std::string& error) {
    if (!_o.jsonFile.empty() && !_json.Write(EncodeStats(f.stats) + "\n"))
      return error = _json.error(), false;
    if (!_o.csvFile.empty() && !_csv.Write(CsvRow(f.stats) + "\n"))
      return error = _csv.error(), false;
    if (!_o.logFile.empty() && !_log.Write(f.log)) return error = _log.error(), false;
    ++_written;
    return true;
  }

  const Options& _o;
  int _next;
  std::map<int, Finished> _held;
  size_t _written = 0;
  OutputFile _json, _csv, _log;
};

// SIGINT or SIGTERM: sim stops handing out matches and keeps what finished.
volatile std::sig_atomic_t stopSignal = 0;
extern "C" void OnStopSignal(int sig) { stopSignal = sig; }

void CatchStopSignals(bool on) {
  struct sigaction sa {};
  sa.sa_handler = on ? OnStopSignal : SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a read of the jobs' pipe returns to look at the flag
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

// A job's message for one match: "<stats bytes> <log bytes>\n", the stats line (exact), the log.
std::string Frame(const Finished& f) {
  const std::string stats = EncodeStats(f.stats, /*exact=*/true);
  return std::to_string(stats.size()) + " " + std::to_string(f.log.size()) + "\n" + stats + f.log;
}

// Takes whole messages off the front of `buf`; false when one cannot be read.
bool TakeFrames(std::string& buf, std::vector<Finished>& out) {
  size_t at = 0;
  for (;;) {
    const size_t nl = buf.find('\n', at);
    if (nl == std::string::npos) break;
    unsigned long long a = 0, b = 0;
    if (std::sscanf(buf.c_str() + at, "%llu %llu", &a, &b) != 2) return false;
    if (buf.size() - (nl + 1) < a + b) break;
    Finished f;
    if (!DecodeStats(buf.substr(nl + 1, a), f.stats)) return false;
    f.log = buf.substr(nl + 1 + a, b);
    out.push_back(std::move(f));
    at = nl + 1 + a + b;
  }
  buf.erase(0, at);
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
  stopSignal = 0;
  CatchStopSignals(true);
  SimOutputs outputs(o);
  if (!outputs.Open(error)) {
    std::fprintf(stderr, "fusebox: %s\n", error.c_str());
    return 1;
  }
  std::vector<MatchStats> all;
  const int n = o.matches;
  const int jobs = std::min(o.jobs, n);
  SimProgress progress(static_cast<size_t>(n));
  std::string failure;  // why the run stopped early, when it did for a fault
  bool writeFailed = false;
  auto take = [&](Finished f) -> bool {
    if (!f.stats.error.empty()) {
      failure = "seed " + std::to_string(f.stats.seed) + ": " + f.stats.error;
      return false;
    }
    all.push_back(f.stats);
    progress.Done(all.back());
    if (!outputs.Add(std::move(f), failure)) return writeFailed = true, false;
    return true;
  };
  if (jobs <= 1) {
    for (int i = 0; i < n && !stopSignal; ++i)
      if (!take(PlayOne(o, o.seed + i))) break;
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
        // A job ends as it is told: the parent keeps what it was sent.
        CatchStopSignals(false);
        close(fds[0]);
        for (int i; (i = next->fetch_add(1)) < n;) {
          const std::string msg = Frame(PlayOne(o, o.seed + i));
          for (size_t done = 0; done < msg.size();) {
            const ssize_t w = write(fds[1], msg.data() + done, msg.size() - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) _exit(1);
            done += static_cast<size_t>(w);
          }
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
    std::string buf;
    std::vector<Finished> got;
    bool ok = true;
    char chunk[1 << 16];
    while (ok && !stopSignal) {
      const ssize_t r = read(fds[0], chunk, sizeof chunk);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      buf.append(chunk, static_cast<size_t>(r));
      got.clear();
      if (!TakeFrames(buf, got)) {
        failure = "a job sent a result that cannot be read";
        ok = false;
      }
      for (Finished& f : got)
        if (ok && !take(std::move(f))) ok = false;
    }
    if (!ok || stopSignal)
      for (pid_t p : kids) kill(p, SIGTERM);
    close(fds[0]);
    for (pid_t p : kids)
      while (waitpid(p, nullptr, 0) < 0 && errno == EINTR) {
      }
    munmap(shared, sizeof(std::atomic<int>));
  }
  progress.Finish();
  const int sig = stopSignal;
  CatchStopSignals(false);
  // A run that did not finish (a signal, a match that could not be played, a job lost) keeps
  // what finished in the side files and leaves the old files as they were.
  const bool complete = !sig && failure.empty() && static_cast<int>(all.size()) == n;
  if (writeFailed) {
    // The side files go (the outputs' writers remove them); the old files stay.
    std::fprintf(stderr, "fusebox: %s\n", failure.c_str());
    return 1;
  }
  if (!complete) {
    std::string why;
    const bool kept = outputs.Flush(why) && outputs.Keep(why);
    if (!failure.empty()) std::fprintf(stderr, "fusebox: %s\n", failure.c_str());
    if (!kept) std::fprintf(stderr, "fusebox: %s\n", why.c_str());
    std::string what = sig ? std::string("interrupted (") + (sig == SIGINT ? "SIGINT" : "SIGTERM") +
                                 ") after " + std::to_string(all.size()) + " of " +
                                 std::to_string(n) + " matches"
                           : std::to_string(n - static_cast<int>(all.size())) + " of " +
                                 std::to_string(n) + " matches gave no result";
    const std::string where = outputs.Where(true), old = outputs.Where(false);
    if (!where.empty() && kept)
      what += "; the " + std::to_string(outputs.written()) + " finished are in " + where +
              " (whole lines in seed order); " + old + " left as before";
    std::fprintf(stderr, "fusebox: %s\n", what.c_str());
    return sig ? 128 + sig : 1;
  }
  std::sort(all.begin(), all.end(),
            [](const MatchStats& a, const MatchStats& b) { return a.seed < b.seed; });
  PrintSummary(o, all);
  if (!outputs.Commit(error) ||
      (!o.reportDir.empty() && !WriteReport(o.reportDir, o, all, map, error))) {
    std::fprintf(stderr, "fusebox: %s\n", error.c_str());
    return 1;
  }
  if (!o.reportDir.empty())
    std::printf("  report              %s/index.html\n", o.reportDir.c_str());
  return 0;
}

}  // namespace fb::app

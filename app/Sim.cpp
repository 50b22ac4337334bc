#include "app/Sim.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/MatchDriver.h"
#include "engine/core/SceneManager.h"
#include "engine/log/Log.h"
#include "engine/random/Random.h"
#include "game/core/GameController.h"

namespace fb::app {

namespace {

struct MatchStats {
  int seed = 0;
  bool over = false;
  bool playerEscaped = false;
  std::string outcome;
  int catches = 0, repairs = 0, escapes = 0, stuck = 0;
  float matchTime = 0;
};

// One match with the options' side on autopilot. The log goes to memory only.
MatchStats PlayOne(const Options& base, int seed) {
  Options o = base;
  o.seed = seed;
  o.autopilot = true;
  o.start = base.side;
  MatchStats s;
  s.seed = seed;
  auto sink = std::make_shared<MemorySink>();
  Log::ClearSinks();
  Log::SetMinLevel(LogLevel::Info);
  Log::AddSink(sink);
  Random::InitState(seed);
  SceneManager::ResetClock();
  MatchDriver driver(o);
  std::string error;
  if (!driver.Prepare(error) || !SceneManager::LoadImmediately(o.scene, true)) return s;
  const long long limit = FramesFor(3600.0, o);
  for (long long f = 0; f < limit && !driver.MatchOver(); ++f) {
    driver.BeforeFrame(f);
    SceneManager::Frame(o.dt);
  }
  MatchResult r = driver.Result();
  s.over = r.over;
  s.outcome = r.outcome;
  s.matchTime = r.matchTime;
  if (GameController* gc = GameController::instance.get()) s.playerEscaped = o.side == "kid" && !gc->player;
  for (const LogLine& l : sink->lines) {
    if (l.text == "Catch") ++s.catches;
    if (l.text == "Stuck") ++s.stuck;
    if (l.text.rfind("Repaired ", 0) == 0 && l.level == LogLevel::Warning) ++s.repairs;
    if (l.text.find(" escaped ") != std::string::npos) ++s.escapes;
  }
  SceneManager::Unload();
  Log::ClearSinks();
  return s;
}

std::string Encode(const MatchStats& s) {
  std::ostringstream o;
  o << s.seed << ' ' << s.over << ' ' << s.playerEscaped << ' ' << s.catches << ' ' << s.repairs << ' '
    << s.escapes << ' ' << s.stuck << ' ' << s.matchTime << ' ' << (s.outcome.empty() ? "-" : s.outcome) << '\n';
  return o.str();
}

bool Decode(const std::string& line, MatchStats& s) {
  std::istringstream in(line);
  return static_cast<bool>(in >> s.seed >> s.over >> s.playerEscaped >> s.catches >> s.repairs >> s.escapes >>
                           s.stuck >> s.matchTime >> s.outcome);
}

void PrintProgress(size_t done, size_t total, const MatchStats& s) {
  std::printf("[%zu/%zu] seed %d: %s in %.1f s, %d repairs, %d catches, %d escapes%s%s\n", done, total, s.seed,
              s.over ? s.outcome.c_str() : "no result", s.matchTime, s.repairs, s.catches, s.escapes,
              s.playerEscaped ? ", the player escaped" : "", s.stuck ? (", " + std::to_string(s.stuck) + " stuck").c_str() : "");
  std::fflush(stdout);
}

}  // namespace

int RunSim(const Options& o) {
  std::vector<MatchStats> all;
  const int n = o.matches;
  const int jobs = std::min(o.jobs, n);
  if (jobs <= 1) {
    for (int i = 0; i < n; ++i) {
      all.push_back(PlayOne(o, o.seed + i));
      PrintProgress(all.size(), static_cast<size_t>(n), all.back());
    }
  } else {
    // Processes, not threads: the engine and the game are single-threaded by design.
    int fds[2];
    if (pipe(fds) != 0) {
      std::fprintf(stderr, "fusebox: cannot create a pipe\n");
      return 1;
    }
    std::fflush(stdout);
    std::vector<pid_t> kids;
    for (int j = 0; j < jobs; ++j) {
      pid_t pid = fork();
      if (pid == 0) {
        close(fds[0]);
        for (int i = j; i < n; i += jobs) {
          std::string line = Encode(PlayOne(o, o.seed + i));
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
    char buf[512];
    while (in && std::fgets(buf, sizeof buf, in)) {
      MatchStats s;
      if (Decode(buf, s)) {
        all.push_back(s);
        PrintProgress(all.size(), static_cast<size_t>(n), s);
      }
    }
    if (in) std::fclose(in);
    for (pid_t p : kids) waitpid(p, nullptr, 0);
  }
  int over = 0, escaped = 0, wins = 0, stuck = 0;
  double catches = 0, repairs = 0, escapes = 0, time = 0;
  for (const MatchStats& s : all) {
    over += s.over;
    escaped += s.playerEscaped;
    wins += s.outcome == "ПОБЕДА";
    stuck += s.stuck;
    catches += s.catches;
    repairs += s.repairs;
    escapes += s.escapes;
    time += s.matchTime;
  }
  const double m = all.empty() ? 1.0 : static_cast<double>(all.size());
  std::printf("\n%zu matches as the %s (seeds %d..%d)\n", all.size(), o.side.c_str(), o.seed, o.seed + n - 1);
  std::printf("  finished            %d\n", over);
  std::printf("  player wins         %d (%.0f %%)\n", wins, 100.0 * wins / m);
  if (o.side == "kid") std::printf("  player escaped      %d (%.0f %%)\n", escaped, 100.0 * escaped / m);
  std::printf("  per match: %.1f repairs, %.1f catches, %.1f escapes, %.1f s\n", repairs / m, catches / m,
              escapes / m, time / m);
  std::printf("  \"Stuck\" lines       %d\n", stuck);
  return static_cast<int>(all.size()) == n ? 0 : 1;
}

}  // namespace fb::app

// Start-up of the headless program: `fusebox run --start kid --frames 1 --seed 1` from exec to
// exit (map Game2 loaded, one frame played), as a new process each time. Counters:
//   wall_ms_p50, wall_ms_min, wall_ms_max   exec to exit, milliseconds
//   cpu_ms_p50                              the process's user + system time, milliseconds
//   libraries                               shared libraries the loader maps for it
// FUSEBOX_START_PROGRAM=/path/to/fusebox measures another build of the program (A/B runs).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string Program() {
  const char* other = std::getenv("FUSEBOX_START_PROGRAM");
  return other && *other ? other : FUSEBOX_BIN;
}

struct Ended {
  bool ok = false;
  double wallMs = 0, cpuMs = 0;
};

// Runs `args` with standard output going to `out` (a file descriptor) and standard error to
// /dev/null, and waits for it.
Ended Spawn(const std::vector<std::string>& args, int out, char** env) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  Ended e;
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return e;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return e;
  e.wallMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  e.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
            (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-3;
  e.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return e;
}

// How many shared libraries the loader maps for `program` (its own listing of them).
int MappedLibraries(const std::string& program) {
  char path[] = "/tmp/fusebox_libs_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return -1;
  std::vector<std::string> env = {"LD_TRACE_LOADED_OBJECTS=1"};
  std::vector<char*> envp = {env[0].data(), nullptr};
  const Ended e = Spawn({program}, fd, envp.data());
  int lines = 0;
  char buf[4096];
  lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
    lines += static_cast<int>(std::count(buf, buf + n, '\n'));
  close(fd);
  unlink(path);
  return e.ok ? lines : -1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_HeadlessStart(benchmark::State& state) {
  const std::string program = Program();
  const int devNull = open("/dev/null", O_WRONLY);
  std::vector<double> wall, cpu;
  for (auto _ : state) {
    const Ended e =
        Spawn({program, "run", "--start", "kid", "--frames", "1", "--seed", "1"}, devNull, environ);
    if (!e.ok) {
      state.SkipWithError(("the program failed: " + program).c_str());
      break;
    }
    state.SetIterationTime(e.wallMs * 1e-3);
    wall.push_back(e.wallMs);
    cpu.push_back(e.cpuMs);
  }
  close(devNull);
  if (wall.empty()) return;
  state.counters["wall_ms_p50"] = Median(wall);
  state.counters["wall_ms_min"] = *std::min_element(wall.begin(), wall.end());
  state.counters["wall_ms_max"] = *std::max_element(wall.begin(), wall.end());
  state.counters["cpu_ms_p50"] = Median(cpu);
  state.counters["libraries"] = MappedLibraries(program);
}
BENCHMARK(BM_HeadlessStart)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

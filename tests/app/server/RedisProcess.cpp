/*
 * Runs a throwaway redis-server as a child process for as long as its object lives. Start finds
 * the binary, forks and execs it, then pings until it replies, and only then records the pid and
 * port that the other methods depend on. Kill, Pause and Resume act by signal on that pid and do
 * nothing without one. The temporary folder outlives Kill, so a later Start reuses it, and the
 * destructor removes it.
 */
#include "tests/app/server/RedisProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <hiredis/hiredis.h>

namespace fbtest {

namespace {

bool IsExecutable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// Bounds both the connect and the PING at 200 ms, so a silent server cannot hold up the polling
// loop in Start.
bool Answers(uint16_t port) {
  const timeval tv{0, 200 * 1000};
  redisContext* c = redisConnectWithTimeout("127.0.0.1", port, tv);
  bool ok = false;
  if (c && !c->err) {
    redisSetTimeout(c, tv);
    auto* r = static_cast<redisReply*>(redisCommand(c, "PING"));
    // A server asking for a password answers NOAUTH: it is up all the same.
    ok = r && (r->type == REDIS_REPLY_STATUS || r->type == REDIS_REPLY_ERROR);
    if (r) freeReplyObject(r);
  }
  // A failed connect still yields a context holding the error, so it is freed on that path too.
  if (c) redisFree(c);
  return ok;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

uint16_t FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose; getsockname then reads back which port it gave.
  a.sin_port = 0;
  socklen_t len = sizeof a;
  uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

std::string RedisProcess::Binary() {
  std::vector<std::string> dirs;
  if (const char* path = std::getenv("PATH")) {
    std::string p = path;
    // Splits at colons: "/a::/b" gives "/a", "" and "/b", and the empty entry is skipped in the
    // search below. With a trailing colon, at equals p.size(), which substr still accepts.
    for (size_t at = 0; at <= p.size();) {
      const size_t colon = p.find(':', at);
      dirs.push_back(p.substr(at, colon == std::string::npos ? std::string::npos : colon - at));
      if (colon == std::string::npos) break;
      at = colon + 1;
    }
  }
  dirs.push_back("/usr/bin");
  dirs.push_back("/usr/sbin");
  for (const std::string& d : dirs)
    if (!d.empty() && IsExecutable(d + "/redis-server")) return d + "/redis-server";
  return "";
}

RedisProcess::~RedisProcess() {
  if (_pid > 0) {
    Resume();
    kill(_pid, SIGKILL);
    waitpid(_pid, nullptr, 0);
  }
  if (!_dir.empty()) {
    std::remove((_dir + "/redis.log").c_str());
    rmdir(_dir.c_str());
  }
}

bool RedisProcess::Start(std::string* error, const std::vector<std::string>& extra, uint16_t port) {
  const std::string binary = Binary();
  if (binary.empty()) {
    *error = "redis-server is not installed";
    return false;
  }
  if (_dir.empty()) {
    char tmpl[] = "/tmp/fusebox-redis.XXXXXX";
    if (!mkdtemp(tmpl)) {
      *error = "cannot make a temporary folder";
      return false;
    }
    _dir = tmpl;
  }
  _extra = extra;
  // A free port can be taken by someone else between asking and binding: try a few.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const uint16_t p = port ? port : FreeLoopbackPort();
    const std::string log = _dir + "/redis.log";
    std::vector<std::string> args = {binary,   "--port",       std::to_string(p),
                                     "--bind", "127.0.0.1",    "--save",
                                     "",       "--appendonly", "no",
                                     "--dir",  _dir,           "--logfile",
                                     log,      "--daemonize",  "no"};
    args.insert(args.end(), extra.begin(), extra.end());
    const pid_t pid = fork();
    if (pid < 0) {
      *error = "fork failed";
      return false;
    }
    if (pid == 0) {
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(binary.c_str(), argv.data());
      // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
      // the test process, and the parent's waitpid sees the exit without waiting out the deadline.
      _exit(127);
    }
    // Each attempt has its own 10 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool exited = false;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      // WNOHANG returns 0 while the child runs. Once it returns the pid, the child is reaped and
      // that number may be reused, so exited keeps the code below from signalling it.
      if (waitpid(pid, &status, WNOHANG) == pid) {
        exited = true;
        break;
      }
      if (Answers(p)) {
        _pid = pid;
        _port = p;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!exited) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    *error = "redis-server did not start on port " + std::to_string(p) + ":\n" + ReadAll(log);
    if (port) break;  // the port asked for is taken: trying again will not help
  }
  return false;
}

void RedisProcess::Kill() {
  if (_pid <= 0) return;
  kill(_pid, SIGCONT);
  kill(_pid, SIGKILL);
  waitpid(_pid, nullptr, 0);
  // Port and Url still give the old port, so a test can restart on it.
  _pid = -1;
}

void RedisProcess::Pause() {
  // The guard matters: kill with pid -1 would signal every process this user may signal.
  if (_pid > 0) kill(_pid, SIGSTOP);
}

void RedisProcess::Resume() {
  if (_pid > 0) kill(_pid, SIGCONT);
}

std::string RedisProcess::Url(int db) const {
  return "redis://127.0.0.1:" + std::to_string(_port) + "/" + std::to_string(db);
}

}  // namespace fbtest

#pragma once
// A real redis-server for the room directory's tests: started on a free loopback port in a
// temporary folder of its own (nothing saved, nothing read from the machine's configuration),
// stopped with the object. Tests skip, saying why, when redis-server is not installed.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fbtest {

class RedisProcess {
 public:
  RedisProcess() = default;
  ~RedisProcess();
  RedisProcess(const RedisProcess&) = delete;
  RedisProcess& operator=(const RedisProcess&) = delete;

  // The redis-server on the PATH (or in /usr/bin, /usr/sbin), or "" when there is none.
  static std::string Binary();

  // Starts it with `extra` arguments ("--requirepass", "..."), on `port` or, with 0, on a free
  // one, and waits until it answers PING (up to 10 s). On failure says why in *error, with the
  // server's own log.
  bool Start(std::string* error, const std::vector<std::string>& extra = {}, uint16_t port = 0);
  // SIGKILL, then waits: a Redis that dies without a word (its data gone with it).
  void Kill();
  // SIGSTOP / SIGCONT: a Redis that still accepts connections but answers nothing.
  void Pause();
  void Resume();

  bool Running() const { return _pid > 0; }
  uint16_t Port() const { return _port; }
  // "redis://127.0.0.1:PORT/DB", as `fusebox serve --redis` takes it.
  std::string Url(int db = 0) const;
  const std::string& Folder() const { return _dir; }

 private:
  pid_t _pid = -1;
  uint16_t _port = 0;
  std::string _dir;
  std::vector<std::string> _extra;
};

// A free TCP port on 127.0.0.1 at the time of asking.
uint16_t FreeLoopbackPort();

}  // namespace fbtest

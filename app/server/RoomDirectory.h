#pragma once
// The room directory several `fusebox serve` processes share in Redis (hiredis). Rooms are
// independent: a room lives on the one server that made it, so the directory only says where:
// the key fusebox:room:CODE holds the public address ("ws://HOST:PORT") of the server that holds
// the room. A server claims a code with SET NX (two servers can never hold one code), keeps the
// key alive with a time to live it refreshes while the room lives (a server that dies leaves
// nothing behind for longer than that), and deletes it when the room ends. A join by a code that
// is not here asks the directory, and the client is sent on to the address it names.
//
// Redis is a convenience, not a dependency of play: when it goes away (stopped, unreachable,
// not answering) the directory says so once in the log, the rooms here keep playing and stay
// reachable by code on this server, lookups of other servers' codes answer "unknown" at once,
// and it reconnects in Tick(); once back, every code held here is claimed again (a Redis that
// restarted empty learns them anew). Every connect and command has a timeout, so no call waits
// longer than connectTimeout + commandTimeout.
//
// Threads: none. Every call runs on the caller's thread (the server's front) and blocks only
// for one round trip to Redis, or up to the timeouts when Redis does not answer. Not copyable;
// a process that forked from the owner (a room worker) must not call it: the destructor does
// nothing there, so a worker's exit never releases the front's codes.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

struct redisContext;

namespace fb::server {

// Where Redis listens: redis://HOST:PORT[/DB]. HOST is a name, an IPv4 address or a bracketed
// IPv6 address; PORT 1-65535 (6379 when left out); DB 0-15 (0 when left out).
struct RedisAddress {
  std::string host;
  uint16_t port = 6379;
  int db = 0;
};

// Reads an address given to --redis. A password in it ("redis://:secret@host") is refused
// without repeating the text, since it would otherwise sit in the process list and the log;
// the password goes in FUSEBOX_REDIS_PASSWORD instead. On failure says why in *error.
std::optional<RedisAddress> ParseRedisAddress(std::string_view text, std::string* error);
// "redis://HOST:PORT/DB", as the log shows it (never a password).
std::string ToText(const RedisAddress& address);

// Checks a --public-url: ws:// or wss://, a host (name, IPv4 or bracketed IPv6), a port, and an
// optional path of plain characters; no user, query or fragment; at most 200 characters. On
// failure says why in *error.
bool IsPublicUrl(std::string_view text, std::string* error);

// A code the directory takes: 1 to 32 ASCII letters and digits. Anything else never reaches a
// key (a lookup of it is "unknown", a claim of it is refused).
bool IsDirectoryCode(std::string_view code);
// The key a code is kept under: "fusebox:room:" + code.
std::string RoomKey(std::string_view code);

struct RoomDirectorySettings {
  RedisAddress redis;
  std::string publicUrl;  // what other servers hand out for this server's rooms
  std::string password;   // empty: no AUTH (read from the environment by the caller, never logged)
  std::chrono::milliseconds connectTimeout{500};  // [Limit: > 0] one connect attempt
  std::chrono::milliseconds commandTimeout{500};  // [Limit: > 0] one command's answer
  // A claimed key's time to live, refreshed every refreshEvery while the room lives: a server
  // that dies without saying so holds its codes at most this long. [Limit: > refreshEvery]
  std::chrono::milliseconds roomTtl{30000};
  std::chrono::milliseconds refreshEvery{10000};  // [Limit: > 0]
  // While Redis is away Tick() tries to reconnect retryEvery after losing it, then twice as long
  // after each attempt that fails, up to maxRetryEvery: an address that never answers costs the
  // front at most one connectTimeout that often. [Limit: 0 < retryEvery <= maxRetryEvery]
  std::chrono::milliseconds retryEvery{2000};
  std::chrono::milliseconds maxRetryEvery{30000};
};

// `fusebox serve --redis URL --public-url URL` as settings: *out stays empty when neither flag
// is given (one server alone); `password` is FUSEBOX_REDIS_PASSWORD's value (nullptr or empty:
// none). Returns false with the reason in *error for a bad address or one flag without the other.
bool DirectorySettingsFor(std::string_view redisUrl, std::string_view publicUrl,
                          const char* password, std::optional<RoomDirectorySettings>* out,
                          std::string* error);

class RoomDirectory {
 public:
  using Clock = std::chrono::steady_clock;
  // One line per change of state or lost code ("room directory: ..."), without a newline.
  using LogSink = std::function<void(const std::string&)>;

  // Connects at once (logging where, or why not); a Redis that is not there yet is no error,
  // Tick() keeps trying.
  RoomDirectory(RoomDirectorySettings settings, LogSink log);
  // Deletes the keys of the codes still held here (a server that stops says its rooms are gone).
  ~RoomDirectory();
  RoomDirectory(const RoomDirectory&) = delete;
  RoomDirectory& operator=(const RoomDirectory&) = delete;

  enum class Claim {
    Claimed,  // the key is ours
    Taken,    // another server holds this code: pick another
    Offline,  // Redis is away: held here, claimed once it is back
    Refused,  // not a directory code
  };
  // Claims a code for a room made here (SET NX with the time to live).
  Claim ClaimCode(std::string_view code);
  // The room ended: deletes the key if it is still ours; nothing when the code is not held here.
  void ReleaseCode(std::string_view code);
  // The address of the server holding a code that is not held here, or nothing: an unknown or
  // malformed code, a key naming this server (a stale one), or Redis away.
  std::optional<std::string> Lookup(std::string_view code);

  // Call often (every pass of the server's loop): refreshes the held codes' time to live when
  // refreshEvery has passed, and reconnects while Redis is away. Cheap when there is nothing
  // due.
  void Tick(Clock::time_point now = Clock::now());

  bool Online() const { return _context != nullptr; }
  const std::set<std::string>& HeldCodes() const { return _held; }
  const RoomDirectorySettings& Settings() const { return _settings; }

 private:
  bool Connect(Clock::time_point now);
  // Frees the context after a failed call and says so once; `what` is hiredis's reason.
  void WentAway(const std::string& what, Clock::time_point now);
  // Refreshes (or claims again) every held code in one pipelined round trip.
  void RefreshAll(Clock::time_point now);

  RoomDirectorySettings _settings;
  LogSink _log;
  redisContext* _context = nullptr;
  std::set<std::string> _held;
  Clock::time_point _nextRefresh{};
  Clock::time_point _nextRetry{};
  std::chrono::milliseconds _retryDelay{0};  // 0: connected, or never tried
  bool _saidAway = false;                    // the "went away" line is said once per outage
  long _owner = 0;                           // the process that made it (getpid)
};

}  // namespace fb::server

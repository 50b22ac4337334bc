/*
 * Keeps this server's room codes in Redis as keys that run out, and looks up which server holds a
 * code from elsewhere. The free functions check both addresses and build the settings before a
 * RoomDirectory exists. In the class, _held is the set of codes to keep and _context the
 * connection, null while Redis is away. Claims enter _held even then, and Connect and Tick pass
 * the whole set to RefreshAll, which brings Redis back in step with it. A claim, release, lookup
 * or refresh that gets no reply ends in WentAway, and Tick reconnects.
 */
#include "app/server/RoomDirectory.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include <hiredis/hiredis.h>
#include <sys/time.h>
#include <unistd.h>

namespace fb::server {

namespace {

constexpr std::string_view kKeyPrefix = "fusebox:room:";
constexpr size_t kMaxCodeLength = 32;
constexpr size_t kMaxPublicUrl = 200;

// Only the owner's address may refresh or delete a key: a key that expired while Redis was away
// and was claimed since by another server is left to that server. A key that is gone is claimed
// again (a Redis that restarted empty). Returns 1 refreshed, 2 claimed again, 0 held elsewhere.
constexpr const char* kRefreshScript =
    "local v = redis.call('GET', KEYS[1]) "
    "if v == ARGV[1] then redis.call('PEXPIRE', KEYS[1], ARGV[2]) return 1 end "
    "if not v then redis.call('SET', KEYS[1], ARGV[1], 'PX', ARGV[2]) return 2 end "
    "return 0";
// Redis runs a script as one step, so no other server's claim can land between the GET and the
// DEL. A missing key reads as false in Lua, which equals no address, and gives 0.
constexpr const char* kReleaseScript =
    "if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('DEL', KEYS[1]) end "
    "return 0";

timeval ToTimeval(std::chrono::milliseconds ms) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
  return tv;
}

struct ReplyDeleter {
  void operator()(redisReply* r) const { freeReplyObject(r); }
};
using Reply = std::unique_ptr<redisReply, ReplyDeleter>;

bool IsLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A host name (letters, digits, '-', '.'), an IPv4 address, or a bracketed IPv6 address; `host`
// is what stands between the scheme and the port.
bool IsHost(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return false;
    for (char c : host.substr(1, host.size() - 2))
      if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return false;
    return true;
  }
  for (char c : host)
    if (!(IsLetterOrDigit(c) || c == '-' || c == '.')) return false;
  return host.front() != '-' && host.front() != '.';
}

// "HOST:PORT" or "HOST" (then `fallback`); a port of 1 to 65535.
bool SplitHostPort(std::string_view text, std::string& host, uint16_t& port,
                   std::optional<uint16_t> fallback, std::string* error, const char* what) {
  size_t colon = std::string_view::npos;
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find(']');
    // The port's colon counts only right after the bracket, since the address has colons of its
    // own: in "[::1]:6380" the bracket is at 4 and the colon at 5. "[::1]" alone leaves colon at
    // npos, so the fallback applies.
    if (close != std::string_view::npos && close + 1 < text.size() && text[close + 1] == ':')
      colon = close + 1;
    else if (close + 1 != text.size())
      colon = std::string_view::npos;
  } else {
    // Without brackets the last colon splits, so a bare "::1" leaves ":" as the host and IsHost
    // turns it down.
    colon = text.rfind(':');
  }
  const std::string_view hostPart = colon == std::string_view::npos ? text : text.substr(0, colon);
  if (!IsHost(hostPart)) {
    *error = std::string(what) + " needs a host name or address";
    return false;
  }
  host = std::string(hostPart);
  if (hostPart.front() == '[') host = host.substr(1, host.size() - 2);
  if (colon == std::string_view::npos) {
    if (!fallback) {
      *error = std::string(what) + " needs a port (HOST:PORT)";
      return false;
    }
    port = *fallback;
    return true;
  }
  const std::string_view portText = text.substr(colon + 1);
  unsigned value = 0;
  const auto r = std::from_chars(portText.data(), portText.data() + portText.size(), value);
  // from_chars stops at the first character that is no digit, so the end must be reached: "80x"
  // parses as 80 but is refused. 70000 fits in unsigned and fails the range test, where the cast
  // below would wrap it to 4464.
  if (portText.empty() || r.ec != std::errc() || r.ptr != portText.data() + portText.size() ||
      value < 1 || value > 65535) {
    *error = std::string(what) + " needs a port from 1 to 65535";
    return false;
  }
  port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

std::optional<RedisAddress> ParseRedisAddress(std::string_view text, std::string* error) {
  constexpr std::string_view scheme = "redis://";
  if (text.substr(0, scheme.size()) != scheme) {
    *error = "--redis takes redis://HOST:PORT[/DB]";
    return std::nullopt;
  }
  std::string_view rest = text.substr(scheme.size());
  const size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  if (authority.find('@') != std::string_view::npos) {
    // Not echoed: the part before '@' is a password.
    *error =
        "--redis takes no user or password (set FUSEBOX_REDIS_PASSWORD instead; the address "
        "given is not repeated here)";
    return std::nullopt;
  }
  RedisAddress address;
  if (!SplitHostPort(authority, address.host, address.port, uint16_t{6379}, error, "--redis"))
    return std::nullopt;
  if (slash != std::string_view::npos) {
    const std::string_view db = rest.substr(slash + 1);
    int value = 0;
    const auto r = std::from_chars(db.data(), db.data() + db.size(), value);
    // An address ending in "/" has an empty db: from_chars fails but leaves value at 0, so
    // database 0 is used.
    if (!db.empty() &&
        (r.ec != std::errc() || r.ptr != db.data() + db.size() || value < 0 || value > 15)) {
      *error = "--redis takes a database number from 0 to 15 after the port";
      return std::nullopt;
    }
    address.db = value;
  }
  return address;
}

std::string ToText(const RedisAddress& address) {
  const bool v6 = address.host.find(':') != std::string::npos;
  return "redis://" + (v6 ? "[" + address.host + "]" : address.host) + ":" +
         std::to_string(address.port) + "/" + std::to_string(address.db);
}

bool IsPublicUrl(std::string_view text, std::string* error) {
  // The lobby's "on another server" message carries at most 256 bytes, the rooms' path added.
  if (text.size() > kMaxPublicUrl) {
    *error = "--public-url takes at most " + std::to_string(kMaxPublicUrl) + " characters";
    return false;
  }
  std::string_view rest;
  if (text.substr(0, 5) == "ws://")
    rest = text.substr(5);
  else if (text.substr(0, 6) == "wss://")
    rest = text.substr(6);
  else {
    *error =
        "--public-url takes ws://HOST:PORT or wss://HOST:PORT (the address clients reach "
        "this server at)";
    return false;
  }
  const size_t slash = rest.find('/');
  const std::string_view authority = rest.substr(0, slash);
  if (authority.find('@') != std::string_view::npos) {
    *error = "--public-url takes no user or password";
    return false;
  }
  std::string host;
  uint16_t port = 0;
  // host and port are parsed only to check them. The nullopt makes the port a must, unlike for
  // --redis, and a "?" straight after the port fails as part of its number.
  if (!SplitHostPort(authority, host, port, std::nullopt, error, "--public-url")) return false;
  if (slash != std::string_view::npos) {
    for (char c : rest.substr(slash))
      if (!(IsLetterOrDigit(c) || c == '/' || c == '-' || c == '_' || c == '.')) {
        *error = "--public-url takes a plain path (letters, digits, / - _ .), no query";
        return false;
      }
  }
  return true;
}

bool IsDirectoryCode(std::string_view code) {
  if (code.empty() || code.size() > kMaxCodeLength) return false;
  for (char c : code)
    if (!IsLetterOrDigit(c)) return false;
  return true;
}

std::string RoomKey(std::string_view code) { return std::string(kKeyPrefix) + std::string(code); }

bool DirectorySettingsFor(std::string_view redisUrl, std::string_view publicUrl,
                          const char* password, std::optional<RoomDirectorySettings>* out,
                          std::string* error) {
  // Emptied first, so a false return never leaves settings from an earlier call; it is filled only
  // once both addresses have passed.
  out->reset();
  if (redisUrl.empty() && publicUrl.empty()) return true;
  if (redisUrl.empty()) {
    *error = "--public-url is what other servers hand out for this one's rooms: it needs --redis";
    return false;
  }
  if (publicUrl.empty()) {
    *error =
        "--redis needs --public-url ws://HOST:PORT/PATH, the address players reach this "
        "server at, for the other servers to send them to";
    return false;
  }
  RoomDirectorySettings s;
  const std::optional<RedisAddress> address = ParseRedisAddress(redisUrl, error);
  if (!address || !IsPublicUrl(publicUrl, error)) return false;
  s.redis = *address;
  s.publicUrl = std::string(publicUrl);
  // A std::string cannot be built from nullptr, so a missing password leaves the field empty,
  // which Connect reads as no AUTH.
  if (password) s.password = password;
  *out = std::move(s);
  return true;
}

RoomDirectory::RoomDirectory(RoomDirectorySettings settings, LogSink log)
    : _settings(std::move(settings)), _log(std::move(log)), _owner(static_cast<long>(getpid())) {
  if (!_log) _log = [](const std::string&) {};
  // hiredis writes with write(2): a Redis that went away would end the whole server with
  // SIGPIPE on the next command, where it should be one failed command.
  struct sigaction current {};
  if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
    signal(SIGPIPE, SIG_IGN);
  const Clock::time_point now = Clock::now();
  if (Connect(now))
    _log("room directory: Redis at " + ToText(_settings.redis) + ", this server's rooms as " +
         _settings.publicUrl);
}

RoomDirectory::~RoomDirectory() {
  // A forked process shares the socket with the one that made the directory: a command sent from
  // there would mix into the owner's stream and delete the keys of live rooms.
  if (static_cast<long>(getpid()) != _owner) return;  // a forked worker: the front's keys stay
  if (_context) {
    for (const std::string& code : _held) {
      const std::string key = RoomKey(code);
      // Each %s is one argument whatever spaces it holds, so the script stays whole; the 1 says
      // that one key follows, and the rest is ARGV. Commands are only queued here and go out with
      // the first redisGetReply.
      redisAppendCommand(_context, "EVAL %s 1 %s %s", kReleaseScript, key.c_str(),
                         _settings.publicUrl.c_str());
    }
    for (size_t i = 0; i < _held.size(); ++i) {
      void* raw = nullptr;
      if (redisGetReply(_context, &raw) != REDIS_OK) break;
      freeReplyObject(raw);
    }
    redisFree(_context);
  }
}

// Runs connect, timeout, AUTH and SELECT in turn: the first step that fails fills `failure` and
// the later ones are skipped, so c is non-null in them. AUTH goes before SELECT because a Redis
// with a password refuses other commands until then.
bool RoomDirectory::Connect(Clock::time_point now) {
  const timeval connectTimeout = ToTimeval(_settings.connectTimeout);
  redisContext* c =
      redisConnectWithTimeout(_settings.redis.host.c_str(), _settings.redis.port, connectTimeout);
  std::string failure;
  if (!c)
    failure = "out of memory";
  else if (c->err)
    failure = c->errstr;
  else {
    // The connect timeout covers only connecting; without this one a Redis that accepts but never
    // answers would block the caller.
    const timeval commandTimeout = ToTimeval(_settings.commandTimeout);
    if (redisSetTimeout(c, commandTimeout) != REDIS_OK) failure = "cannot set a timeout";
  }
  if (failure.empty() && !_settings.password.empty()) {
    Reply r(static_cast<redisReply*>(redisCommand(c, "AUTH %s", _settings.password.c_str())));
    if (!r)
      failure = c->errstr;
    else if (r->type == REDIS_REPLY_ERROR)
      failure = std::string("AUTH refused: ") + r->str;
  }
  if (failure.empty()) {
    Reply r(static_cast<redisReply*>(redisCommand(c, "SELECT %d", _settings.redis.db)));
    if (!r)
      failure = c->errstr;
    else if (r->type == REDIS_REPLY_ERROR)
      failure = std::string("SELECT refused: ") + r->str;
  }
  if (!failure.empty()) {
    if (c) redisFree(c);
    // With the default settings a first failure waits 2 s, then 4, 8, 16 and 30, where the cap
    // cuts 32. After WentAway the delay is already 2 s, so the first failed attempt doubles it to
    // 4.
    _retryDelay = _retryDelay.count() == 0 ? _settings.retryEvery
                                           : std::min(_retryDelay * 2, _settings.maxRetryEvery);
    _nextRetry = now + _retryDelay;
    if (!_saidAway) {
      _log("room directory: Redis at " + ToText(_settings.redis) + " is not reachable (" + failure +
           "); rooms made here play on and join by code here, codes of other servers read as "
           "unknown until it answers");
      _saidAway = true;
    }
    return false;
  }
  // Both are set before RefreshAll: it needs _context, and if it loses the connection, WentAway
  // sets a new delay that must not be zeroed afterwards.
  _context = c;
  _retryDelay = std::chrono::milliseconds(0);
  // Rooms made while it was away, and the keys a restarted Redis lost, are claimed again now.
  if (!_held.empty()) RefreshAll(now);
  if (_context) _nextRefresh = now + _settings.refreshEvery;
  return _context != nullptr;
}

void RoomDirectory::WentAway(const std::string& what, Clock::time_point now) {
  // hiredis allows no further use of a context after an I/O error, and an answer that came late
  // would be taken for the next command's. `what` is a string copied from errstr before the call,
  // so it outlives the free.
  if (_context) redisFree(_context);
  _context = nullptr;
  _retryDelay = _settings.retryEvery;
  _nextRetry = now + _retryDelay;
  if (!_saidAway) {
    _log("room directory: lost Redis at " + ToText(_settings.redis) + " (" + what +
         "); rooms made here play on and join by code here, codes of other servers read as "
         "unknown until it answers");
    _saidAway = true;
  }
}

RoomDirectory::Claim RoomDirectory::ClaimCode(std::string_view code) {
  if (!IsDirectoryCode(code)) return Claim::Refused;
  const std::string name(code);
  // No second SET for a code already in _held: NX would find this server's own key and read as
  // Taken.
  if (_held.count(name)) return Claim::Claimed;
  if (!_context) {
    _held.insert(name);
    return Claim::Offline;
  }
  const std::string key = RoomKey(code);
  Reply r(static_cast<redisReply*>(
      redisCommand(_context, "SET %s %s NX PX %lld", key.c_str(), _settings.publicUrl.c_str(),
                   static_cast<long long>(_settings.roomTtl.count()))));
  if (!r) {
    WentAway(_context->errstr, Clock::now());
    // The SET may have reached Redis before the answer was lost. The refresh after reconnecting
    // settles it: the script finds this address and extends it, finds no key and sets it, or finds
    // another server's and the code is given up.
    _held.insert(name);
    return Claim::Offline;
  }
  // NX looks only at whether the key exists, so a key left by an earlier run under the same
  // address also reads as Taken. The code stays out of _held, so it is neither refreshed nor
  // released from here.
  if (r->type == REDIS_REPLY_NIL) return Claim::Taken;
  if (r->type == REDIS_REPLY_ERROR) {
    // A Redis that answers but refuses (read-only replica, out of memory): as good as away for
    // new keys; the room is held here and claimed again once a refresh goes through.
    _log(std::string("room directory: Redis refused a claim: ") + r->str);
    _held.insert(name);
    return Claim::Offline;
  }
  _held.insert(name);
  return Claim::Claimed;
}

void RoomDirectory::ReleaseCode(std::string_view code) {
  const auto it = _held.find(std::string(code));
  if (it == _held.end()) return;
  // Dropped before Redis is asked, so that a failed delete cannot leave the code to be refreshed
  // later.
  _held.erase(it);
  if (!_context) return;  // its key, if any, runs out with its time to live
  const std::string key = RoomKey(code);
  Reply r(static_cast<redisReply*>(redisCommand(_context, "EVAL %s 1 %s %s", kReleaseScript,
                                                key.c_str(), _settings.publicUrl.c_str())));
  if (!r) WentAway(_context->errstr, Clock::now());
}

std::optional<std::string> RoomDirectory::Lookup(std::string_view code) {
  if (!IsDirectoryCode(code) || !_context) return std::nullopt;
  const std::string key = RoomKey(code);
  Reply r(static_cast<redisReply*>(redisCommand(_context, "GET %s", key.c_str())));
  if (!r) {
    WentAway(_context->errstr, Clock::now());
    return std::nullopt;
  }
  // NIL is a code no server holds. An error reply lands here too, and the connection is kept since
  // Redis did answer.
  if (r->type != REDIS_REPLY_STRING) return std::nullopt;
  std::string url(r->str, r->len);
  // A key naming this server for a room it does not hold is stale (it ends with its time to
  // live); a value that is not an address was not written by a server.
  std::string why;
  if (url == _settings.publicUrl || !IsPublicUrl(url, &why)) return std::nullopt;
  return url;
}

void RoomDirectory::Tick(Clock::time_point now) {
  if (!_context) {
    if (now < _nextRetry) return;
    if (Connect(now)) {
      // Cleared only once Connect has succeeded, refresh included, so a Redis that accepts and
      // drops again adds no second "away" line. The count below is taken after codes lost to other
      // servers have left _held.
      _saidAway = false;
      _log("room directory: Redis at " + ToText(_settings.redis) + " is back; " +
           std::to_string(_held.size()) + " room code(s) of this server claimed again");
    }
    return;
  }
  if (now < _nextRefresh) return;
  RefreshAll(now);
  // Counted from now and not from the last due time, so a late Tick does not bring on several
  // refreshes in a row. If the connection was lost, the next Tick takes the retry path.
  if (_context) _nextRefresh = now + _settings.refreshEvery;
}

void RoomDirectory::RefreshAll(Clock::time_point now) {
  if (!_context || _held.empty()) return;
  const std::string ttl = std::to_string(_settings.roomTtl.count());
  // A copy, since the second loop erases from _held. Replies carry no code and are matched by
  // order, so both loops must walk the same list.
  const std::vector<std::string> codes(_held.begin(), _held.end());
  for (const std::string& code : codes) {
    const std::string key = RoomKey(code);
    redisAppendCommand(_context, "EVAL %s 1 %s %s %s", kRefreshScript, key.c_str(),
                       _settings.publicUrl.c_str(), ttl.c_str());
  }
  for (const std::string& code : codes) {
    void* raw = nullptr;
    if (redisGetReply(_context, &raw) != REDIS_OK) {
      // Codes without a reply stay in _held and are sent again by the next Connect. The return is
      // needed because _context is null from here.
      WentAway(_context->errstr, now);
      return;
    }
    Reply r(static_cast<redisReply*>(raw));
    if (r->type == REDIS_REPLY_INTEGER && r->integer == 0) {
      // Its key ran out while Redis could not be reached and another server claimed the code
      // since: joins by code elsewhere reach that server's room; this one is still reachable
      // by code on this server.
      _log("room directory: room " + code +
           " lost its code to another server while Redis was away");
      // From here on ReleaseCode does nothing for this code, so the end of the room leaves the
      // other server's key alone.
      _held.erase(code);
    } else if (r->type == REDIS_REPLY_ERROR) {
      _log(std::string("room directory: Redis refused a refresh: ") + r->str);
    }
  }
}

}  // namespace fb::server

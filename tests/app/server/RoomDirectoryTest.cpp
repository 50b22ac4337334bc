// The room directory against a real redis-server on loopback: two servers never hold one code,
// a lookup finds the server that holds it, keys live only while they are refreshed, and a Redis
// that dies, stops answering or restarts empty costs lookups, never the rooms held here.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <hiredis/hiredis.h>

#include "app/server/RoomDirectory.h"
#include "tests/app/server/RedisProcess.h"
#include "tests/support/ParamName.h"

namespace fb::server {
namespace {

using namespace std::chrono_literals;
using fbtest::RedisProcess;

// --- What reaches the directory from the command line --------------------------------------

struct AddressRow {
  const char* name;
  const char* text;
  bool ok;
  const char* host = "";
  uint16_t port = 0;
  int db = 0;
};

// Each row an edge of redis://HOST:PORT[/DB].
const AddressRow kAddressRows[] = {
    {"host_and_port", "redis://127.0.0.1:6380", true, "127.0.0.1", 6380, 0},
    {"port_left_out", "redis://redis", true, "redis", 6379, 0},
    {"database_given", "redis://redis.fusebox.svc:6379/3", true, "redis.fusebox.svc", 6379, 3},
    {"last_database", "redis://h:1/15", true, "h", 1, 15},
    {"bracketed_ipv6", "redis://[::1]:7000/2", true, "::1", 7000, 2},
    {"trailing_slash", "redis://h:6379/", true, "h", 6379, 0},
    {"database_past_15", "redis://h:6379/16", false},
    {"database_not_a_number", "redis://h:6379/x", false},
    {"port_zero", "redis://h:0", false},
    {"port_too_large", "redis://h:65536", false},
    {"port_empty", "redis://h:", false},
    {"no_host", "redis://:6379", false},
    {"host_with_a_space", "redis://a b:6379", false},
    {"host_with_a_dash_first", "redis://-h:6379", false},
    {"other_scheme", "http://h:6379", false},
    {"tls_scheme_unsupported", "rediss://h:6379", false},
    {"nothing", "", false},
};

class RedisAddressTable : public ::testing::TestWithParam<AddressRow> {};

TEST_P(RedisAddressTable, parses_only_what_it_can_connect_to) {
  const AddressRow& row = GetParam();
  std::string error;
  const std::optional<RedisAddress> a = ParseRedisAddress(row.text, &error);
  ASSERT_EQ(a.has_value(), row.ok) << row.text << ": " << error;
  if (!row.ok) {
    EXPECT_NE(error.find("--redis"), std::string::npos) << error;
    return;
  }
  EXPECT_EQ(a->host, row.host);
  EXPECT_EQ(a->port, row.port);
  EXPECT_EQ(a->db, row.db);
  // The log's form reads back as the same address.
  const std::optional<RedisAddress> again = ParseRedisAddress(ToText(*a), &error);
  ASSERT_TRUE(again) << ToText(*a);
  EXPECT_EQ(again->host, a->host);
  EXPECT_EQ(again->port, a->port);
  EXPECT_EQ(again->db, a->db);
}

INSTANTIATE_TEST_SUITE_P(Rows, RedisAddressTable, ::testing::ValuesIn(kAddressRows),
                         fbtest::ParamName());

TEST(RedisAddress, a_password_in_the_address_is_refused_without_repeating_it) {
  for (const char* text : {"redis://:hunter2secret@h:6379", "redis://user:hunter2secret@h/1"}) {
    std::string error;
    EXPECT_FALSE(ParseRedisAddress(text, &error)) << text;
    EXPECT_EQ(error.find("hunter2secret"), std::string::npos) << error;
    EXPECT_NE(error.find("FUSEBOX_REDIS_PASSWORD"), std::string::npos) << error;
  }
}

TEST(DirectorySettings, both_flags_or_neither_and_the_password_from_the_environment_only) {
  std::optional<RoomDirectorySettings> s;
  std::string error;
  ASSERT_TRUE(DirectorySettingsFor("", "", "ignored", &s, &error)) << error;
  EXPECT_FALSE(s);  // one server alone
  ASSERT_TRUE(
      DirectorySettingsFor("redis://10.0.0.9:6390/2", "ws://10.0.0.1:8080/rooms", "pw", &s, &error))
      << error;
  ASSERT_TRUE(s);
  EXPECT_EQ(ToText(s->redis), "redis://10.0.0.9:6390/2");
  EXPECT_EQ(s->publicUrl, "ws://10.0.0.1:8080/rooms");
  EXPECT_EQ(s->password, "pw");
  ASSERT_TRUE(DirectorySettingsFor("redis://h", "ws://h:1", nullptr, &s, &error));
  EXPECT_EQ(s->password, "");
  // One without the other, or a bad one, is a bad command line, and leaves nothing behind.
  EXPECT_FALSE(DirectorySettingsFor("redis://h", "", nullptr, &s, &error));
  EXPECT_NE(error.find("--public-url"), std::string::npos) << error;
  EXPECT_FALSE(s);
  EXPECT_FALSE(DirectorySettingsFor("", "ws://h:1", nullptr, &s, &error));
  EXPECT_NE(error.find("--redis"), std::string::npos) << error;
  EXPECT_FALSE(DirectorySettingsFor("redis://h", "http://h:1", nullptr, &s, &error));
  EXPECT_FALSE(DirectorySettingsFor("redis://h:99999", "ws://h:1", nullptr, &s, &error));
  EXPECT_FALSE(s);
}

struct UrlRow {
  const char* name;
  const char* text;
  bool ok;
};

const UrlRow kUrlRows[] = {
    {"ws_host_port", "ws://192.168.1.20:8080", true},
    {"wss_name_port_path", "wss://a.fusebox.example:443/rooms", true},
    {"ipv6", "ws://[fd00::2]:8080", true},
    {"no_port", "ws://192.168.1.20", false},
    {"http_scheme", "http://192.168.1.20:8080", false},
    {"user_part", "ws://me@h:8080", false},
    {"query", "ws://h:8080/?x=1", false},
    {"space_in_path", "ws://h:8080/a b", false},
    {"newline_in_host", "ws://h\n:8080", false},
    {"empty", "", false},
};

TEST(PublicUrl, an_address_too_long_for_the_lobby_s_message_is_refused) {
  std::string error;
  const std::string base = "ws://h:8080/";
  EXPECT_TRUE(IsPublicUrl(base + std::string(200 - base.size(), 'a'), &error)) << error;
  EXPECT_FALSE(IsPublicUrl(base + std::string(201 - base.size(), 'a'), &error));
  EXPECT_NE(error.find("200"), std::string::npos) << error;
}

class PublicUrlTable : public ::testing::TestWithParam<UrlRow> {};

TEST_P(PublicUrlTable, takes_only_an_address_a_client_can_follow) {
  std::string error;
  EXPECT_EQ(IsPublicUrl(GetParam().text, &error), GetParam().ok) << error;
}

INSTANTIATE_TEST_SUITE_P(Rows, PublicUrlTable, ::testing::ValuesIn(kUrlRows), fbtest::ParamName());

TEST(RoomKey, codes_are_letters_and_digits_under_the_game_s_prefix) {
  EXPECT_EQ(RoomKey("K7QX2M9A"), "fusebox:room:K7QX2M9A");
  EXPECT_TRUE(IsDirectoryCode("K7QX2M9A"));
  EXPECT_TRUE(IsDirectoryCode(std::string(32, 'a')));
  for (const std::string& bad : {std::string(), std::string(33, 'a'), std::string("AB:CD"),
                                 std::string("AB*"), std::string("AB CD"), std::string("AB\r\nCD"),
                                 std::string("\xc3\xa9t\xc3\xa9"), std::string("AB\0CD", 5)})
    EXPECT_FALSE(IsDirectoryCode(bad)) << bad;
}

// --- Against a real Redis ---------------------------------------------------------------------

// A plain hiredis connection, to see and set keys behind the directories' backs.
struct Peek {
  explicit Peek(uint16_t port) {
    c = redisConnectWithTimeout("127.0.0.1", port, timeval{2, 0});
    if (c && !c->err) redisSetTimeout(c, timeval{2, 0});
  }
  ~Peek() {
    if (c) redisFree(c);
  }
  // The reply as text: a string's bytes, an integer's digits, "(nil)", or "ERR ...".
  std::string Run(const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    std::vector<size_t> lens;
    for (const std::string& a : args) {
      argv.push_back(a.data());
      lens.push_back(a.size());
    }
    auto* r = static_cast<redisReply*>(
        redisCommandArgv(c, static_cast<int>(args.size()), argv.data(), lens.data()));
    if (!r) return "(no answer)";
    std::string out;
    switch (r->type) {
      case REDIS_REPLY_STRING:
      case REDIS_REPLY_STATUS: out.assign(r->str, r->len); break;
      case REDIS_REPLY_INTEGER: out = std::to_string(r->integer); break;
      case REDIS_REPLY_NIL: out = "(nil)"; break;
      case REDIS_REPLY_ERROR: out = std::string("ERR ") + r->str; break;
      default: out = "(other)";
    }
    freeReplyObject(r);
    return out;
  }
  long long Pttl(const std::string& key) { return std::stoll(Run({"PTTL", key})); }
  redisContext* c = nullptr;
};

class RoomDirectoryRedis : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RedisProcess::Binary().empty())
      GTEST_SKIP() << "redis-server is not installed (tools/setup.sh installs it)";
    std::string error;
    ASSERT_TRUE(redis.Start(&error)) << error;
  }

  RoomDirectorySettings SettingsFor(const std::string& url) {
    RoomDirectorySettings s;
    std::string error;
    s.redis = *ParseRedisAddress(redis.Url(), &error);
    s.publicUrl = url;
    s.connectTimeout = 300ms;
    s.commandTimeout = 300ms;
    return s;
  }

  std::unique_ptr<RoomDirectory> Server(const std::string& url,
                                        std::vector<std::string>* log = nullptr,
                                        std::optional<RoomDirectorySettings> settings = {}) {
    RoomDirectory::LogSink sink;
    if (log) sink = [log](const std::string& line) { log->push_back(line); };
    return std::make_unique<RoomDirectory>(settings ? *settings : SettingsFor(url), sink);
  }

  static size_t Count(const std::vector<std::string>& log, const std::string& part) {
    size_t n = 0;
    for (const std::string& line : log) n += line.find(part) != std::string::npos;
    return n;
  }

  RedisProcess redis;
  const std::string urlA = "ws://10.0.0.1:8080";
  const std::string urlB = "ws://10.0.0.2:8080";
};

TEST_F(RoomDirectoryRedis, two_servers_never_hold_one_code_and_each_finds_the_other_s) {
  auto a = Server(urlA);
  auto b = Server(urlB);
  ASSERT_TRUE(a->Online());
  ASSERT_TRUE(b->Online());
  EXPECT_EQ(a->ClaimCode("K7QX2M9A"), RoomDirectory::Claim::Claimed);
  EXPECT_EQ(b->ClaimCode("K7QX2M9A"), RoomDirectory::Claim::Taken);
  EXPECT_TRUE(b->HeldCodes().empty());
  EXPECT_EQ(b->ClaimCode("P3RW8TZD"), RoomDirectory::Claim::Claimed);

  EXPECT_EQ(b->Lookup("K7QX2M9A"), urlA);
  EXPECT_EQ(a->Lookup("P3RW8TZD"), urlB);
  // A key naming the asking server itself is no place to send anyone.
  EXPECT_EQ(a->Lookup("K7QX2M9A"), std::nullopt);
  EXPECT_EQ(a->Lookup("ZZZZZZZZ"), std::nullopt);

  Peek peek(redis.Port());
  EXPECT_EQ(peek.Run({"GET", "fusebox:room:K7QX2M9A"}), urlA);
  // A server that dies without a word holds its code no longer than the time to live.
  const long long ttl = peek.Pttl("fusebox:room:K7QX2M9A");
  EXPECT_GT(ttl, 0);
  EXPECT_LE(ttl, a->Settings().roomTtl.count());
}

TEST_F(RoomDirectoryRedis, a_room_s_end_deletes_its_key_but_never_another_server_s) {
  auto a = Server(urlA);
  auto b = Server(urlB);
  ASSERT_EQ(a->ClaimCode("K7QX2M9A"), RoomDirectory::Claim::Claimed);
  a->ReleaseCode("K7QX2M9A");
  EXPECT_EQ(b->Lookup("K7QX2M9A"), std::nullopt);
  EXPECT_EQ(b->ClaimCode("K7QX2M9A"), RoomDirectory::Claim::Claimed);

  // A's key ran out while it was away and B holds the code now: A's late release leaves it.
  ASSERT_EQ(a->ClaimCode("Q9Q9Q9Q9"), RoomDirectory::Claim::Claimed);
  Peek peek(redis.Port());
  peek.Run({"SET", "fusebox:room:Q9Q9Q9Q9", urlB});
  a->ReleaseCode("Q9Q9Q9Q9");
  EXPECT_EQ(peek.Run({"GET", "fusebox:room:Q9Q9Q9Q9"}), urlB);
  // Releasing a code not held here does nothing.
  a->ReleaseCode("K7QX2M9A");
  EXPECT_EQ(peek.Run({"GET", "fusebox:room:K7QX2M9A"}), urlB);
}

TEST_F(RoomDirectoryRedis, a_stopping_server_deletes_its_keys_and_a_forked_worker_does_not) {
  Peek peek(redis.Port());
  {
    auto a = Server(urlA);
    ASSERT_EQ(a->ClaimCode("AAAA1111"), RoomDirectory::Claim::Claimed);
    ASSERT_EQ(a->ClaimCode("BBBB2222"), RoomDirectory::Claim::Claimed);
    // A room worker forked from the front ends: its copy of the directory says nothing.
    const pid_t child = fork();
    if (child == 0) {
      a.reset();
      _exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(peek.Run({"GET", "fusebox:room:AAAA1111"}), urlA);
    EXPECT_EQ(peek.Run({"GET", "fusebox:room:BBBB2222"}), urlA);
  }
  EXPECT_EQ(peek.Run({"EXISTS", "fusebox:room:AAAA1111"}), "0");
  EXPECT_EQ(peek.Run({"EXISTS", "fusebox:room:BBBB2222"}), "0");
}

TEST_F(RoomDirectoryRedis, a_living_room_s_key_is_refreshed_when_due_and_not_before) {
  auto s = SettingsFor(urlA);
  s.roomTtl = 60s;
  s.refreshEvery = 20s;
  auto a = Server(urlA, nullptr, s);
  ASSERT_EQ(a->ClaimCode("K7QX2M9A"), RoomDirectory::Claim::Claimed);
  Peek peek(redis.Port());
  peek.Run({"PEXPIRE", "fusebox:room:K7QX2M9A", "5000"});
  const auto now = std::chrono::steady_clock::now();
  a->Tick(now + 1s);
  EXPECT_LE(peek.Pttl("fusebox:room:K7QX2M9A"), 5000);
  a->Tick(now + 21s);
  EXPECT_GT(peek.Pttl("fusebox:room:K7QX2M9A"), 50000);
  // A released room is not brought back by the next refresh.
  a->ReleaseCode("K7QX2M9A");
  a->Tick(now + 42s);
  EXPECT_EQ(peek.Run({"EXISTS", "fusebox:room:K7QX2M9A"}), "0");
}

TEST_F(RoomDirectoryRedis, what_is_not_a_code_or_an_address_never_becomes_a_key_or_a_reply) {
  auto a = Server(urlA);
  Peek peek(redis.Port());
  // Keys no server writes: a value that is no address, a name with the separator in it.
  peek.Run({"SET", "fusebox:room:EVIL1234", "javascript:alert(1)"});
  peek.Run({"SET", "fusebox:room:a:b", urlB});
  peek.Run({"SET", "fusebox:room:*", urlB});
  EXPECT_EQ(a->Lookup("EVIL1234"), std::nullopt);
  EXPECT_EQ(a->Lookup("a:b"), std::nullopt);
  EXPECT_EQ(a->Lookup("*"), std::nullopt);
  EXPECT_EQ(a->ClaimCode("a:b"), RoomDirectory::Claim::Refused);
  EXPECT_EQ(a->ClaimCode("X\r\nFLUSHALL"), RoomDirectory::Claim::Refused);
  EXPECT_TRUE(a->HeldCodes().empty());
  EXPECT_EQ(peek.Run({"DBSIZE"}), "3");
}

TEST_F(RoomDirectoryRedis, servers_on_other_databases_share_nothing) {
  auto a = Server(urlA);
  auto s = SettingsFor(urlB);
  s.redis.db = 4;
  auto b = Server(urlB, nullptr, s);
  ASSERT_EQ(a->ClaimCode("K7QX2M9A"), RoomDirectory::Claim::Claimed);
  EXPECT_EQ(b->Lookup("K7QX2M9A"), std::nullopt);
  EXPECT_EQ(b->ClaimCode("K7QX2M9A"), RoomDirectory::Claim::Claimed);
}

TEST_F(RoomDirectoryRedis, a_redis_that_dies_costs_lookups_and_comes_back_with_every_room) {
  std::vector<std::string> logA, logB;
  auto a = Server(urlA, &logA);
  auto b = Server(urlB, &logB);
  ASSERT_EQ(a->ClaimCode("K7QX2M9A"), RoomDirectory::Claim::Claimed);
  ASSERT_EQ(b->Lookup("K7QX2M9A"), urlA);

  const uint16_t port = redis.Port();
  redis.Kill();
  EXPECT_EQ(b->Lookup("K7QX2M9A"), std::nullopt);
  EXPECT_FALSE(b->Online());
  EXPECT_EQ(Count(logB, "lost Redis at " + redis.Url()), 1u) << logB.back();
  // Lookups answer at once while it is away, and say nothing more.
  EXPECT_EQ(b->Lookup("K7QX2M9A"), std::nullopt);
  EXPECT_EQ(Count(logB, "lost Redis"), 1u);
  // A room made here while it is away is held here and claimed once it is back.
  EXPECT_EQ(a->ClaimCode("P3RW8TZD"), RoomDirectory::Claim::Offline);
  EXPECT_EQ(a->HeldCodes().size(), 2u);

  // It comes back empty, on the same port.
  std::string error;
  ASSERT_TRUE(redis.Start(&error, {}, port)) << error;
  const auto later = std::chrono::steady_clock::now() + a->Settings().retryEvery + 1s;
  a->Tick(later);
  b->Tick(later);
  ASSERT_TRUE(a->Online());
  ASSERT_TRUE(b->Online());
  EXPECT_EQ(Count(logA, "is back; 2 room code(s)"), 1u) << logA.back();
  EXPECT_EQ(b->Lookup("K7QX2M9A"), urlA);
  EXPECT_EQ(b->Lookup("P3RW8TZD"), urlA);
  EXPECT_EQ(b->ClaimCode("P3RW8TZD"), RoomDirectory::Claim::Taken);
}

TEST_F(RoomDirectoryRedis, a_redis_that_stops_answering_times_out_instead_of_hanging) {
  std::vector<std::string> log;
  auto b = Server(urlB, &log);
  ASSERT_TRUE(b->Online());
  Peek peek(redis.Port());
  peek.Run({"SET", "fusebox:room:K7QX2M9A", urlA});
  redis.Pause();
  // The connection stays open and nothing comes back: the command's timeout ends the wait. The
  // bound here only keeps a hang from stalling the suite; it is far above the 300 ms asked for.
  auto lookup = std::async(std::launch::async, [&] { return b->Lookup("K7QX2M9A"); });
  if (lookup.wait_for(10s) != std::future_status::ready) {
    redis.Resume();  // lets the call end, so the test fails instead of hanging
    FAIL() << "the lookup hangs";
  }
  EXPECT_EQ(lookup.get(), std::nullopt);
  EXPECT_FALSE(b->Online());
  EXPECT_EQ(Count(log, "lost Redis"), 1u);
  // While it is away, retries wait their turn: a tick before retryEvery tries nothing.
  b->Tick(std::chrono::steady_clock::now());
  EXPECT_FALSE(b->Online());

  redis.Resume();
  b->Tick(std::chrono::steady_clock::now() + b->Settings().retryEvery + 1s);
  ASSERT_TRUE(b->Online());
  EXPECT_EQ(b->Lookup("K7QX2M9A"), urlA);
}

TEST_F(RoomDirectoryRedis, a_server_started_before_redis_claims_its_rooms_when_it_appears) {
  const uint16_t port = redis.Port();
  redis.Kill();
  std::vector<std::string> log;
  auto a = Server(urlA, &log);
  EXPECT_FALSE(a->Online());
  ASSERT_EQ(Count(log, "is not reachable"), 1u);
  EXPECT_EQ(a->ClaimCode("K7QX2M9A"), RoomDirectory::Claim::Offline);
  std::string error;
  ASSERT_TRUE(redis.Start(&error, {}, port)) << error;
  a->Tick(std::chrono::steady_clock::now() + a->Settings().retryEvery + 1s);
  ASSERT_TRUE(a->Online());
  Peek peek(port);
  EXPECT_EQ(peek.Run({"GET", "fusebox:room:K7QX2M9A"}), urlA);
}

TEST_F(RoomDirectoryRedis, reconnects_wait_twice_as_long_after_each_failure_up_to_a_limit) {
  const uint16_t port = redis.Port();
  redis.Kill();
  auto s = SettingsFor(urlA);
  s.retryEvery = 1s;
  s.maxRetryEvery = 4s;
  const auto t0 = std::chrono::steady_clock::now();
  auto a = Server(urlA, nullptr, s);  // fails: the next try 1 s on
  ASSERT_FALSE(a->Online());
  a->Tick(t0 + 1100ms);  // fails: 2 s on
  a->Tick(t0 + 3200ms);  // fails: 4 s on
  a->Tick(t0 + 7300ms);  // fails: 4 s on, the limit
  std::string error;
  ASSERT_TRUE(redis.Start(&error, {}, port)) << error;
  a->Tick(t0 + 11200ms);  // 3.9 s after the last try: not yet
  EXPECT_FALSE(a->Online());
  a->Tick(t0 + 11400ms);
  EXPECT_TRUE(a->Online());
}

TEST_F(RoomDirectoryRedis, a_code_claimed_elsewhere_while_redis_was_away_is_let_go) {
  std::vector<std::string> log;
  auto a = Server(urlA, &log);
  ASSERT_EQ(a->ClaimCode("K7QX2M9A"), RoomDirectory::Claim::Claimed);
  const uint16_t port = redis.Port();
  redis.Kill();
  EXPECT_EQ(a->Lookup("ZZZZ0000"), std::nullopt);  // A notices
  std::string error;
  ASSERT_TRUE(redis.Start(&error, {}, port)) << error;
  auto b = Server(urlB);
  ASSERT_EQ(b->ClaimCode("K7QX2M9A"), RoomDirectory::Claim::Claimed);
  a->Tick(std::chrono::steady_clock::now() + a->Settings().retryEvery + 1s);
  ASSERT_TRUE(a->Online());
  EXPECT_TRUE(a->HeldCodes().empty());
  EXPECT_EQ(Count(log, "room K7QX2M9A lost its code to another server"), 1u);
  Peek peek(port);
  EXPECT_EQ(peek.Run({"GET", "fusebox:room:K7QX2M9A"}), urlB);
}

// A Redis with a password: the directory authenticates with the one it is given, says plainly
// when it is missing or wrong, and never writes it into its log.
struct PasswordRow {
  const char* name;
  const char* given;
  bool online;
  const char* said;  // in the log line when it cannot connect
};

const PasswordRow kPasswordRows[] = {
    {"right_password", "s3cret-Pa55", true, ""},
    {"no_password", "", false, "NOAUTH"},
    {"wrong_password", "wrong-Pa55", false, "AUTH refused"},
};

class RoomDirectoryPassword : public ::testing::TestWithParam<PasswordRow> {};

TEST_P(RoomDirectoryPassword, authenticates_and_keeps_the_password_out_of_the_log) {
  if (RedisProcess::Binary().empty())
    GTEST_SKIP() << "redis-server is not installed (tools/setup.sh installs it)";
  RedisProcess redis;
  std::string error;
  ASSERT_TRUE(redis.Start(&error, {"--requirepass", "s3cret-Pa55"})) << error;
  const PasswordRow& row = GetParam();
  RoomDirectorySettings s;
  s.redis = *ParseRedisAddress(redis.Url(), &error);
  s.publicUrl = "ws://10.0.0.1:8080";
  s.password = row.given;
  std::vector<std::string> log;
  RoomDirectory a(s, [&](const std::string& line) { log.push_back(line); });
  EXPECT_EQ(a.Online(), row.online);
  EXPECT_EQ(a.ClaimCode("K7QX2M9A"),
            row.online ? RoomDirectory::Claim::Claimed : RoomDirectory::Claim::Offline);
  ASSERT_FALSE(log.empty());
  for (const std::string& line : log) {
    EXPECT_EQ(line.find("Pa55"), std::string::npos) << line;
    if (!row.online) {
      EXPECT_NE(line.find(row.said), std::string::npos) << line;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, RoomDirectoryPassword, ::testing::ValuesIn(kPasswordRows),
                         fbtest::ParamName());

}  // namespace
}  // namespace fb::server

// The server address join takes: what it is split into, and the one reason each kind of bad
// address gets (a server's "room is elsewhere" answer goes through the same reader).
#include "app/join/WsUrl.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/ParamName.h"

namespace {

using fb::join::ParseWsUrl;

struct GoodCase {
  const char* name;
  std::string text;
  std::string host;
  int port;
  std::string target;
};
std::ostream& operator<<(std::ostream& os, const GoodCase& c) { return os << c.name; }

class GoodWsUrl : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodWsUrl, splits_into_host_port_and_target) {
  const GoodCase& c = GetParam();
  std::string error;
  const auto url = ParseWsUrl(c.text, &error);
  ASSERT_TRUE(url) << error;
  EXPECT_EQ(url->host, c.host);
  EXPECT_EQ(url->port, c.port);
  EXPECT_EQ(url->target, c.target);
  // Written back and read again, it is the same address.
  const auto again = ParseWsUrl(url->ToString(), &error);
  ASSERT_TRUE(again) << url->ToString() << ": " << error;
  EXPECT_EQ(again->host, url->host);
  EXPECT_EQ(again->port, url->port);
  EXPECT_EQ(again->target, url->target);
}

// Rows: the port left out (80) and at both ends of its range, a path with a query, a host name
// with dashes, IPv6 in brackets, the scheme in capitals.
INSTANTIATE_TEST_SUITE_P(
    WsUrl, GoodWsUrl,
    ::testing::Values(
        GoodCase{"NoPortNoPath", "ws://example.org", "example.org", 80, "/"},
        GoodCase{"LoopbackWithPath", "ws://127.0.0.1:8080/rooms", "127.0.0.1", 8080, "/rooms"},
        GoodCase{"LowestPort", "ws://a:1/", "a", 1, "/"},
        GoodCase{"HighestPort", "ws://a:65535/x", "a", 65535, "/x"},
        GoodCase{"Query", "ws://h-1.lan:9/rooms?v=1&x=%20", "h-1.lan", 9, "/rooms?v=1&x=%20"},
        GoodCase{"Ipv6", "ws://[::1]:8080/rooms", "::1", 8080, "/rooms"},
        GoodCase{"Ipv6NoPort", "ws://[fe80::1]/", "fe80::1", 80, "/"},
        GoodCase{"CapitalScheme", "WS://Host/", "Host", 80, "/"}),
    fbtest::ParamName());

struct BadCase {
  const char* name;
  std::string text;
  std::string error;
};
std::ostream& operator<<(std::ostream& os, const BadCase& c) { return os << c.name; }

class BadWsUrl : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadWsUrl, is_refused_with_its_reason) {
  const BadCase& c = GetParam();
  std::string error;
  EXPECT_FALSE(ParseWsUrl(c.text, &error));
  EXPECT_EQ(error, c.error);
}

const std::string kShape = "a server address reads ws://HOST:PORT/PATH";
const std::string kPort = "the server address's port must be a number from 1 to 65535";
const std::string kHost = "the server address's host is not a host name or an IP address";
const std::string kPath =
    "the server address's path has a character a URL cannot hold (a space, a control character "
    "or a non-ASCII byte)";

// Rows: no scheme, another scheme, TLS, each part missing or out of its range, a user name, a
// fragment, characters that have no place in a URL (a hostile server's answer could hold them).
INSTANTIATE_TEST_SUITE_P(
    WsUrl, BadWsUrl,
    ::testing::Values(
        BadCase{"NoScheme", "127.0.0.1:8080", kShape}, BadCase{"Empty", "", kShape},
        BadCase{"Http", "http://127.0.0.1:8080/",
                "the server address must start with ws://, not http://"},
        BadCase{"Tls", "wss://example.org/",
                "wss:// (TLS) is not spoken here: give the server's ws:// address"},
        BadCase{"NoHost", "ws://:8080/", "the server address has no host"},
        BadCase{"PortZero", "ws://a:0/", kPort}, BadCase{"PortTooHigh", "ws://a:65536/", kPort},
        BadCase{"PortNotANumber", "ws://a:80x/", kPort},
        BadCase{"PortSigned", "ws://a:+80/", kPort},
        BadCase{"ColonNoPort", "ws://a:/", "the server address has a colon but no port"},
        BadCase{"UserName", "ws://me@a/",
                "the server address has a user name in it; give HOST:PORT only"},
        BadCase{"Underscore", "ws://a_b/", kHost}, BadCase{"DashLabel", "ws://-a.b/", kHost},
        BadCase{"EmptyLabel", "ws://a..b/", kHost},
        BadCase{"OpenBracket", "ws://[::1/",
                "the server address opens an IPv6 bracket and does not close it"},
        BadCase{"NotIpv6", "ws://[host]/", "the server address's IPv6 host is not an IPv6 address"},
        BadCase{"Fragment", "ws://a/rooms#x",
                "the server address has a fragment (#...); leave it out"},
        BadCase{"Space", "ws://a/ro oms", kPath}, BadCase{"NewLine", "ws://a/rooms\nx", kPath},
        BadCase{"NonAscii", "ws://a/r\xc3\xa9", kPath}),
    fbtest::ParamName());

}  // namespace

/*
 * Splits an address from left to right into scheme, authority, host, port and target, and checks
 * each piece before it is stored. The first piece that fails ends the parse with its own reason
 * and no address. Characters are judged by plain ASCII ranges, so the outcome does not depend on
 * the locale. What ToString writes for a parsed address reads back through ParseWsUrl as the same
 * host, port and target.
 */
#include "app/join/WsUrl.h"

#include <charconv>

namespace fb::join {

namespace {

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

bool IsAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Letters, digits and dashes in dot-separated labels of 1 to 63 characters, no label starting or
// ending with a dash: a DNS name, which also covers a dotted IPv4 address.
bool IsHostName(std::string_view h) {
  if (h.empty() || h.size() > 253) return false;
  size_t start = 0;
  while (true) {
    const size_t dot = h.find('.', start);
    // A count of npos takes the rest of the text as the last label. An empty label fails below, so
    // "a..b", ".a" and "a." are all refused.
    const std::string_view label =
        h.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
      return false;
    for (char c : label)
      if (!IsAlnum(c) && c != '-') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// Hex digits, colons and dots (an embedded IPv4 tail); the resolver judges the rest.
bool IsIpv6(std::string_view h) {
  // The shortest text let through has two characters, as in "::".
  if (h.size() < 2 || h.find(':') == std::string_view::npos) return false;
  for (char c : h)
    if (!((c >= '0' && c <= '9') || (Lower(c) >= 'a' && Lower(c) <= 'f') || c == ':' || c == '.'))
      return false;
  return true;
}

// RFC 3986's path and query characters, without the percent-escapes' being decoded: they are
// passed on as they stand.
bool IsTargetChar(char c) {
  if (IsAlnum(c)) return true;
  for (char ok : std::string_view("-._~!$&'()*+,;=:@/?%"))
    if (c == ok) return true;
  return false;
}

}  // namespace

std::string WsUrl::ToString() const {
  // A parsed host name never holds a colon, so a colon marks an IPv6 host, whose brackets were
  // dropped in parsing.
  const bool v6 = host.find(':') != std::string::npos;
  return "ws://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + target;
}

std::optional<WsUrl> ParseWsUrl(std::string_view text, std::string* error) {
  const size_t colon = text.find("://");
  // The scheme may have 1 to 8 characters; this bounds what the message further down quotes.
  if (colon == std::string_view::npos || colon == 0 || colon > 8) {
    Fail(error, "a server address reads ws://HOST:PORT/PATH");
    return std::nullopt;
  }
  std::string scheme;
  for (char c : text.substr(0, colon)) {
    // Checked before the scheme is quoted in an error, so only letters, digits, '+', '-' and '.'
    // can reach the message.
    if (!IsAlnum(c) && c != '+' && c != '-' && c != '.') {
      Fail(error, "a server address reads ws://HOST:PORT/PATH");
      return std::nullopt;
    }
    scheme += Lower(c);
  }
  if (scheme == "wss") {
    Fail(error, "wss:// (TLS) is not spoken here: give the server's ws:// address");
    return std::nullopt;
  }
  if (scheme != "ws") {
    Fail(error, "the server address must start with ws://, not " + scheme + "://");
    return std::nullopt;
  }
  std::string_view rest = text.substr(colon + 3);
  const size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string_view target = slash == std::string_view::npos ? "/" : rest.substr(slash);
  WsUrl url;
  // Searched in the authority alone: an '@' in the path is allowed.
  if (authority.find('@') != std::string_view::npos) {
    Fail(error, "the server address has a user name in it; give HOST:PORT only");
    return std::nullopt;
  }
  std::string_view host, port;
  // For "[::1]:8080" the bracket closes at index 4, so the host is "::1", what follows is ":8080"
  // and the port "8080".
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      Fail(error, "the server address opens an IPv6 bracket and does not close it");
      return std::nullopt;
    }
    host = authority.substr(1, close - 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && after.front() != ':') {
      Fail(error, "the server address has something after the IPv6 host");
      return std::nullopt;
    }
    if (!after.empty()) port = after.substr(1);
    if (!IsIpv6(host)) {
      Fail(error, "the server address's IPv6 host is not an IPv6 address");
      return std::nullopt;
    }
    if (!after.empty() && port.empty()) {
      Fail(error, "the server address has a colon but no port");
      return std::nullopt;
    }
  } else {
    // Split at the first colon, so IPv6 without brackets does not pass: "fe80::1" gives the host
    // "fe80" and the port ":1", which is no number.
    const size_t c = authority.find(':');
    host = authority.substr(0, c);
    if (c != std::string_view::npos) {
      port = authority.substr(c + 1);
      if (port.empty()) {
        Fail(error, "the server address has a colon but no port");
        return std::nullopt;
      }
    }
    if (host.empty()) {
      Fail(error, "the server address has no host");
      return std::nullopt;
    }
    if (!IsHostName(host)) {
      Fail(error, "the server address's host is not a host name or an IP address");
      return std::nullopt;
    }
  }
  url.host = std::string(host);
  // An empty port here means no colon was given, and the default of 80 stays.
  if (!port.empty()) {
    unsigned value = 0;
    const auto r = std::from_chars(port.data(), port.data() + port.size(), value);
    // The number must use up the whole text: "80x" stops at the x and is refused. "70000" parses
    // but is above the range, and a value too large for unsigned comes back as an error code.
    if (r.ec != std::errc() || r.ptr != port.data() + port.size() || value < 1 || value > 65535 ||
        port.front() == '+') {
      Fail(error, "the server address's port must be a number from 1 to 65535");
      return std::nullopt;
    }
    url.port = static_cast<uint16_t>(value);
  }
  if (target.size() > 2048) {
    Fail(error, "the server address's path is longer than 2048 characters");
    return std::nullopt;
  }
  for (char c : target)
    if (!IsTargetChar(c)) {
      Fail(error, c == '#' ? "the server address has a fragment (#...); leave it out"
                           : "the server address's path has a character a URL cannot hold "
                             "(a space, a control character or a non-ASCII byte)");
      return std::nullopt;
    }
  url.target = std::string(target);
  return url;
}

}  // namespace fb::join

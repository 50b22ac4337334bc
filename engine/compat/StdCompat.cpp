#include "engine/compat/StdCompat.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace fb::charsfallback {

namespace {

template <class T>
T ReadBack(const char* text) {
  if constexpr (sizeof(T) == sizeof(float)) {
    return std::strtof(text, nullptr);
  } else {
    return std::strtod(text, nullptr);
  }
}

// A decimal number as its significant digits (no trailing zeros) and the power of ten of the
// first one: 1234.5 is {"12345", 3}.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

// Splits printf's "%.*e" text ("d.ddde±xx") into digits and exponent.
Decimal FromScientific(const char* text) {
  Decimal d;
  const char* p = text;
  for (; *p != 'e'; ++p) {
    if (*p != '.') d.digits.push_back(*p);
  }
  d.exponent = std::atoi(p + 1);
  return d;
}

// The P-digit decimal next to `d` (which has exactly P digits) in the direction `step` (+1 / -1).
Decimal Neighbour(Decimal d, int step) {
  std::string& s = d.digits;
  if (step > 0) {
    int i = static_cast<int>(s.size()) - 1;
    while (i >= 0 && s[i] == '9') s[i--] = '0';
    if (i < 0) {
      s.insert(s.begin(), '1');
      s.pop_back();
      ++d.exponent;
    } else {
      ++s[i];
    }
  } else {
    int i = static_cast<int>(s.size()) - 1;
    while (i >= 0 && s[i] == '0') s[i--] = '9';
    --s[i];  // the first digit is never 0, so i >= 0 here
    if (s[0] == '0') {
      s.erase(s.begin());
      s.push_back('9');
      --d.exponent;
    }
  }
  return d;
}

// "d.ddde±x": a form strtod reads, for checking a candidate.
std::string Text(const Decimal& d) {
  std::string out = d.digits.substr(0, 1);
  if (d.digits.size() > 1) out += "." + d.digits.substr(1);
  char e[16];
  std::snprintf(e, sizeof e, "e%d", d.exponent);
  return out + e;
}

template <class T>
bool ReadsBackAs(const Decimal& d, T value) {
  return ReadBack<T>(Text(d).c_str()) == value;
}

// The shortest decimal that reads back as `value` (finite, > 0); of two that are equally short,
// the nearer.
template <class T>
Decimal Shortest(T value) {
  constexpr int kMaxDigits = std::numeric_limits<T>::max_digits10;
  char text[64];
  for (int p = 1; p < kMaxDigits; ++p) {
    std::snprintf(text, sizeof text, "%.*e", p - 1, static_cast<double>(value));
    Decimal nearest = FromScientific(text);
    if (ReadsBackAs(nearest, value)) return nearest;
    // The nearest p-digit decimal may fall just outside the interval that reads back as
    // `value` (the interval is lopsided at a power of two) while the one on the other side of
    // `value` falls inside.
    const T read = ReadBack<T>(Text(nearest).c_str());
    Decimal other = Neighbour(nearest, read < value ? +1 : -1);
    if (ReadsBackAs(other, value)) return other;
  }
  std::snprintf(text, sizeof text, "%.*e", kMaxDigits - 1, static_cast<double>(value));
  return FromScientific(text);
}

std::string Fixed(const Decimal& d) {
  const std::string& s = d.digits;
  const int n = static_cast<int>(s.size());
  if (d.exponent < 0) return "0." + std::string(-d.exponent - 1, '0') + s;
  if (d.exponent + 1 >= n) return s + std::string(d.exponent + 1 - n, '0');
  return s.substr(0, d.exponent + 1) + "." + s.substr(d.exponent + 1);
}

std::string Scientific(const Decimal& d) {
  std::string out = d.digits.substr(0, 1);
  if (d.digits.size() > 1) out += "." + d.digits.substr(1);
  char e[16];
  std::snprintf(e, sizeof e, "e%c%02d", d.exponent < 0 ? '-' : '+', std::abs(d.exponent));
  return out + e;
}

template <class T>
std::to_chars_result ToCharsImpl(char* first, char* last, T value) {
  std::string out;
  if (std::signbit(value)) out = "-";
  if (std::isnan(value)) {
    out += "nan";
  } else if (std::isinf(value)) {
    out += "inf";
  } else if (value == 0) {
    out += "0";
  } else {
    Decimal d = Shortest(std::fabs(value));
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
    std::string fixed = Fixed(d);
    std::string scientific = Scientific(d);
    if (fixed.size() <= scientific.size()) {
      // A whole number wider than its shortest digits is written out exactly, as the
      // standard library does (the digits past the shortest ones are not zeros then).
      if (d.exponent + 1 > static_cast<int>(d.digits.size())) {
        char text[400];
        std::snprintf(text, sizeof text, "%.0f", static_cast<double>(std::fabs(value)));
        fixed = text;
      }
      out += fixed;
    } else {
      out += scientific;
    }
  }
  if (static_cast<std::size_t>(last - first) < out.size()) {
    return {last, std::errc::value_too_large};
  }
  std::memcpy(first, out.data(), out.size());
  return {first + out.size(), std::errc()};
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether [p, last) starts with `word`, in any case.
bool StartsWithWord(const char* p, const char* last, const char* word) {
  const std::size_t n = std::strlen(word);
  if (static_cast<std::size_t>(last - p) < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char c = p[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

template <class T>
std::from_chars_result FromCharsImpl(const char* first, const char* last, T& value) {
  const char* p = first;
  const bool negative = p != last && *p == '-';
  if (negative) ++p;

  if (StartsWithWord(p, last, "inf")) {
    p += StartsWithWord(p, last, "infinity") ? 8 : 3;
    value = negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
    return {p, std::errc()};
  }
  if (StartsWithWord(p, last, "nan")) {
    p += 3;
    // "nan(chars)" takes the parenthesis only when it closes.
    if (p != last && *p == '(') {
      const char* q = p + 1;
      while (q != last &&
             (IsDigit(*q) || *q == '_' || (*q >= 'a' && *q <= 'z') || (*q >= 'A' && *q <= 'Z'))) {
        ++q;
      }
      if (q != last && *q == ')') p = q + 1;
    }
    value = negative ? -std::numeric_limits<T>::quiet_NaN() : std::numeric_limits<T>::quiet_NaN();
    return {p, std::errc()};
  }

  int digits = 0;
  for (; p != last && IsDigit(*p); ++p) ++digits;
  if (p != last && *p == '.') {
    ++p;
    for (; p != last && IsDigit(*p); ++p) ++digits;
  }
  if (digits == 0) return {first, std::errc::invalid_argument};
  if (p != last && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q != last && (*q == '+' || *q == '-')) ++q;
    if (q != last && IsDigit(*q)) {
      while (q != last && IsDigit(*q)) ++q;
      p = q;
    }
  }

  const std::string text(first, p);
  errno = 0;
  char* end = nullptr;
  T read;
  if constexpr (sizeof(T) == sizeof(float)) {
    read = std::strtof(text.c_str(), &end);
  } else {
    read = std::strtod(text.c_str(), &end);
  }
  if (errno == ERANGE && (std::isinf(read) || read == 0)) {
    return {p, std::errc::result_out_of_range};
  }
  value = read;
  return {p, std::errc()};
}

}  // namespace

std::to_chars_result ToChars(char* first, char* last, float value) {
  return ToCharsImpl(first, last, value);
}
std::to_chars_result ToChars(char* first, char* last, double value) {
  return ToCharsImpl(first, last, value);
}
std::from_chars_result FromChars(const char* first, const char* last, float& value) {
  return FromCharsImpl(first, last, value);
}
std::from_chars_result FromChars(const char* first, const char* last, double& value) {
  return FromCharsImpl(first, last, value);
}

}  // namespace fb::charsfallback

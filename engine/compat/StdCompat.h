#pragma once
// What the two standard libraries we build with differ on, behind one name each.
//
// libstdc++ (GCC 12, desktop) has everything below. libc++ 13 (the browser build's library) has
// no floating-point std::to_chars / std::from_chars and keeps coroutines in
// <experimental/coroutine>; later libc++ still lacks floating-point from_chars. Code outside
// this header uses only fb::coro, fb::ToChars and fb::FromChars for these.
#include <charconv>
#include <system_error>

#if __has_include(<coroutine>)
#include <coroutine>
namespace fb::coro {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace fb::coro
#else
#include <experimental/coroutine>
#if defined(__clang__)
// clang 14 warns on every coroutine that the experimental traits go away in 15; with this
// library they are the only ones there are.
#pragma clang diagnostic ignored "-Wdeprecated-experimental-coroutine"
#endif
namespace fb::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace fb::coro
#endif

// Set when the library's own floating-point to_chars and from_chars are both there (the
// library says so through its feature macro); otherwise fb::ToChars / FromChars are ours.
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
#define FUSEBOX_STD_FLOAT_CHARS 1
#else
#define FUSEBOX_STD_FLOAT_CHARS 0
#endif

namespace fb {

namespace charsfallback {
// The shortest text that reads back as exactly `value`, in the form std::to_chars(first, last,
// value) gives: fixed or scientific, whichever is shorter (fixed on a tie); "inf", "nan", "-0".
// Returns errc::value_too_large, and writes nothing, when the text does not fit.
std::to_chars_result ToChars(char* first, char* last, float value);
std::to_chars_result ToChars(char* first, char* last, double value);
// Reads a number the way std::from_chars(first, last, value) does in its general format: an
// optional '-', digits with an optional point and exponent, or inf/infinity/nan; no leading
// space or '+'. errc::invalid_argument when nothing matches, errc::result_out_of_range when the
// number does not fit the type; `value` is left alone on either.
std::from_chars_result FromChars(const char* first, const char* last, float& value);
std::from_chars_result FromChars(const char* first, const char* last, double& value);
}  // namespace charsfallback

inline std::to_chars_result ToChars(char* first, char* last, float value) {
#if FUSEBOX_STD_FLOAT_CHARS
  return std::to_chars(first, last, value);
#else
  return charsfallback::ToChars(first, last, value);
#endif
}
inline std::to_chars_result ToChars(char* first, char* last, double value) {
#if FUSEBOX_STD_FLOAT_CHARS
  return std::to_chars(first, last, value);
#else
  return charsfallback::ToChars(first, last, value);
#endif
}
inline std::from_chars_result FromChars(const char* first, const char* last, float& value) {
#if FUSEBOX_STD_FLOAT_CHARS
  return std::from_chars(first, last, value);
#else
  return charsfallback::FromChars(first, last, value);
#endif
}
inline std::from_chars_result FromChars(const char* first, const char* last, double& value) {
#if FUSEBOX_STD_FLOAT_CHARS
  return std::from_chars(first, last, value);
#else
  return charsfallback::FromChars(first, last, value);
#endif
}

}  // namespace fb

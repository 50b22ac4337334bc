#include "engine/compat/StdCompat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "tests/compat/CompatScaffold.h"
#include "tests/support/ParamName.h"

// Our own float text (the browser build's) must match the standard library's (the desktop's)
// character for character, or the two builds print different logs for the same match.

namespace {

using fbtest::compat::Bits;
using fbtest::compat::BitsOf;

template <class T>
std::string Fallback(T v) {
  char buf[64];
  auto r = fb::charsfallback::ToChars(buf, buf + sizeof buf, v);
  EXPECT_EQ(r.ec, std::errc());
  return std::string(buf, r.ptr);
}

template <class T>
std::string InUse(T v) {
  char buf[64];
  auto r = fb::ToChars(buf, buf + sizeof buf, v);
  EXPECT_EQ(r.ec, std::errc());
  return std::string(buf, r.ptr);
}

struct FloatCase {
  const char* name;
  float value;
  const char* text;
};
class FloatText : public ::testing::TestWithParam<FloatCase> {};

// Each row is a place where a hand-made shortest form goes wrong: the choice between fixed and
// scientific (and its tie), the digits a whole number carries past its shortest ones, powers of
// two (where the round-trip interval is lopsided), the ends of the range, signs, specials.
TEST_P(FloatText, both_forms_print_the_shortest_round_trip_text) {
  const FloatCase& c = GetParam();
  EXPECT_EQ(Fallback(c.value), c.text);
  EXPECT_EQ(InUse(c.value), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Chars, FloatText,
    ::testing::Values(FloatCase{"Zero", 0.0f, "0"}, FloatCase{"NegativeZero", -0.0f, "-0"},
                      FloatCase{"One", 1.0f, "1"}, FloatCase{"Tenth", 0.1f, "0.1"},
                      FloatCase{"Third", 1.0f / 3.0f, "0.33333334"},
                      FloatCase{"Negative", -1500.0f, "-1500"},
                      FloatCase{"SmallFixed", 0.001f, "0.001"},
                      FloatCase{"SmallScientific", 0.0001f, "1e-04"},
                      FloatCase{"TieGoesFixed", 12300000.0f, "12300000"},
                      FloatCase{"ScientificShorter", 1.0e10f, "1e+10"},
                      FloatCase{"WholeExact", 123456789.0f, "123456792"},
                      FloatCase{"WholeExactWide", 1.0e9f + 64.0f, "1000000064"},
                      FloatCase{"PowerOfTwoLow", 8388608.0f, "8388608"},
                      FloatCase{"PowerOfTwoTiny", 1.1754944e-38f, "1.1754944e-38"},
                      FloatCase{"Max", std::numeric_limits<float>::max(), "3.4028235e+38"},
                      FloatCase{"Denormal", std::numeric_limits<float>::denorm_min(), "1e-45"},
                      FloatCase{"Inf", std::numeric_limits<float>::infinity(), "inf"},
                      FloatCase{"NegativeInf", -std::numeric_limits<float>::infinity(), "-inf"},
                      FloatCase{"NaN", std::numeric_limits<float>::quiet_NaN(), "nan"}),
    fbtest::ParamName());

struct ParseCase {
  const char* name;
  const char* text;
  std::errc ec;
  int consumed;  // characters read
  float value;   // when ec is success
};
class FloatParse : public ::testing::TestWithParam<ParseCase> {};

// Rows: what the general format accepts, where it stops reading, and the errors.
TEST_P(FloatParse, reads_the_general_format_and_stops_where_it_should) {
  const ParseCase& c = GetParam();
  const char* end = c.text + std::strlen(c.text);
  for (bool fallback : {true, false}) {
    SCOPED_TRACE(fallback ? "fallback" : "in use");
    float v = -7.0f;
    auto r =
        fallback ? fb::charsfallback::FromChars(c.text, end, v) : fb::FromChars(c.text, end, v);
    EXPECT_EQ(r.ec, c.ec);
    EXPECT_EQ(r.ptr - c.text, c.consumed);
    if (c.ec != std::errc()) {
      EXPECT_EQ(v, -7.0f) << "the value is left alone on an error";
    } else if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(v));
    } else {
      EXPECT_EQ(BitsOf<uint32_t>(v), BitsOf<uint32_t>(c.value)) << v;
    }
  }
}

constexpr float kInf = std::numeric_limits<float>::infinity();
INSTANTIATE_TEST_SUITE_P(
    Chars, FloatParse,
    ::testing::Values(ParseCase{"Plain", "1.5", std::errc(), 3, 1.5f},
                      ParseCase{"NegativeZero", "-0", std::errc(), 2, -0.0f},
                      ParseCase{"LeadingPoint", ".5", std::errc(), 2, 0.5f},
                      ParseCase{"TrailingPoint", "5.", std::errc(), 2, 5.0f},
                      ParseCase{"Exponent", "2.5e3", std::errc(), 5, 2500.0f},
                      ParseCase{"ExponentWithoutDigits", "1e+", std::errc(), 1, 1.0f},
                      ParseCase{"StopsAtJunk", "1.25x", std::errc(), 4, 1.25f},
                      ParseCase{"HexIsNotTaken", "0x10", std::errc(), 1, 0.0f},
                      ParseCase{"Infinity", "-Infinity", std::errc(), 9, -kInf},
                      ParseCase{"InfShort", "inFx", std::errc(), 3, kInf},
                      ParseCase{"NaNWithPayload", "nan(12)", std::errc(), 7,
                                std::numeric_limits<float>::quiet_NaN()},
                      ParseCase{"NaNUnclosed", "nan(12", std::errc(), 3,
                                std::numeric_limits<float>::quiet_NaN()},
                      ParseCase{"Empty", "", std::errc::invalid_argument, 0, 0.0f},
                      ParseCase{"SignOnly", "-", std::errc::invalid_argument, 0, 0.0f},
                      ParseCase{"PlusSign", "+1", std::errc::invalid_argument, 0, 0.0f},
                      ParseCase{"LeadingSpace", " 1", std::errc::invalid_argument, 0, 0.0f},
                      ParseCase{"PointOnly", ".", std::errc::invalid_argument, 0, 0.0f},
                      ParseCase{"Overflow", "1e40", std::errc::result_out_of_range, 4, 0.0f},
                      ParseCase{"Underflow", "1e-50", std::errc::result_out_of_range, 5, 0.0f}),
    fbtest::ParamName());

TEST(Chars, text_that_does_not_fit_is_an_error_and_writes_nothing) {
  char buf[4] = {'#', '#', '#', '#'};
  auto r = fb::charsfallback::ToChars(buf, buf + sizeof buf, 0.33333334f);
  EXPECT_EQ(r.ec, std::errc::value_too_large);
  EXPECT_EQ(r.ptr, buf + sizeof buf);
  EXPECT_EQ(std::string(buf, 4), "####");
}

// Every text our form prints reads back as the same bits, through both readers.
TEST(Chars, every_text_reads_back_as_the_same_value) {
  Bits bits;
  for (int i = 0; i < 20000; ++i) {
    const float f = BitsOf<float>(static_cast<uint32_t>(bits.Next()));
    const double d = BitsOf<double>(bits.Next());
    if (std::isnan(f) || std::isnan(d)) continue;
    const std::string tf = Fallback(f), td = Fallback(d);
    float rf = 0;
    double rd = 0;
    fb::charsfallback::FromChars(tf.data(), tf.data() + tf.size(), rf);
    fb::charsfallback::FromChars(td.data(), td.data() + td.size(), rd);
    ASSERT_EQ(BitsOf<uint32_t>(rf), BitsOf<uint32_t>(f)) << tf;
    ASSERT_EQ(BitsOf<uint64_t>(rd), BitsOf<uint64_t>(d)) << td;
  }
}

#if FUSEBOX_STD_FLOAT_CHARS
// Where the library has its own, ours must give the same text for the same value: every power
// of two, and a fixed spread of bit patterns over the whole range of both types.
TEST(Chars, our_form_matches_the_standard_library_character_for_character) {
  auto same = [](auto v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    ASSERT_EQ(Fallback(v), std::string(buf, r.ptr)) << std::string(buf, r.ptr);
  };
  for (int e = -149; e <= 127; ++e) same(std::ldexp(1.0f, e));
  for (int e = -1074; e <= 1023; e += 7) same(std::ldexp(1.0, e));
  for (float p = 1; p < 1e30f; p *= 10) same(p);
  Bits bits;
  for (int i = 0; i < 20000; ++i) {
    const float f = BitsOf<float>(static_cast<uint32_t>(bits.Next()));
    const double d = BitsOf<double>(bits.Next());
    if (!std::isnan(f)) same(f);
    if (!std::isnan(d)) same(d);
    // Small whole numbers and short decimals, the values a log mostly holds.
    same(static_cast<float>(bits.Next() % 100000) / 100.0f);
  }
}
#endif

// A sequence suspends and resumes through the coroutine types of either library.
TEST(Coroutines, suspend_and_resume_through_either_library) {
  int n = 0;
  fbtest::compat::Steps s = fbtest::compat::Count(n);
  EXPECT_EQ(n, 0);
  s.h.resume();
  EXPECT_EQ(n, 1);
  s.h.resume();
  EXPECT_EQ(n, 2);
  EXPECT_TRUE(s.h.done());
  s.h.destroy();
}

}  // namespace

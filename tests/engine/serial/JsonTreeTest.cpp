// The loader's JSON tree gives the same values as nlohmann's own tree of the same text (types,
// numbers, strings, key order, the last of a repeated key), for small cases and the shipped
// map, and reports the parser's faults by kind and position.
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/serial/FileText.h"
#include "engine/serial/JsonTree.h"

namespace {

using nlohmann::json;

// Walks both trees side by side; empty when they agree, else where they part.
std::string Differs(const fb::JsonNode& n, const json& j, const std::string& at) {
  if (std::string(n.type_name()) != j.type_name()) return at + ": type " + n.type_name();
  if (n.is_number_integer() != j.is_number_integer()) return at + ": integer or not";
  if (n.is_number() && n.get<double>() != j.get<double>()) return at + ": value";
  if (n.is_number_integer() && n.get<int64_t>() != j.get<int64_t>()) return at + ": integer";
  if (n.is_boolean() && n.get<bool>() != j.get<bool>()) return at + ": boolean";
  if (n.is_string() && n.get<std::string>() != j.get<std::string>()) return at + ": text";
  if (n.size() != (j.is_array() || j.is_object() ? j.size() : 0)) return at + ": size";
  if (n.is_array())
    for (size_t i = 0; i < n.size(); ++i)
      if (auto d = Differs(n[i], j[i], at + "[" + std::to_string(i) + "]"); !d.empty()) return d;
  if (n.is_object()) {
    size_t i = 0;
    for (auto& [key, value] : j.items()) {  // nlohmann's key order
      if (n[i].key() != key) return at + ": key order at " + key;
      if (n.find(key) != &n[i]) return at + ": find " + key;
      if (auto d = Differs(n[i], value, at + "." + key); !d.empty()) return d;
      ++i;
    }
    if (n.find("no such key")) return at + ": found a missing key";
  }
  return "";
}

class JsonTreeSame : public ::testing::TestWithParam<const char*> {};

TEST_P(JsonTreeSame, as_nlohmanns_tree) {
  const std::string text = GetParam();
  fb::JsonTree tree;
  fb::JsonTree::Error error;
  ASSERT_TRUE(tree.Parse(text, 256, error)) << error.what;
  EXPECT_EQ(Differs(tree.root(), json::parse(text), "$"), "");
  EXPECT_EQ(tree.root().ToJson(), json::parse(text));
  // RapidJSON reads them all but the one with a byte order mark (nlohmann skips it).
  EXPECT_EQ(tree.readByRapidJson(), text.rfind("\xEF\xBB\xBF", 0) != 0);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonTreeSame,
    ::testing::Values(
        R"({"b": 1, "a": [true, false, null], "c": {"z": "x", "y": {}}, "d": []})",
        R"([-1, 0, 1, 18446744073709551615, -9223372036854775808, 1.5e300, -0.0, 2.5])",
        R"({"k": 1, "k": "second", "j": {"k": [1], "k": [2, 3]}})",
        R"({"e\u00e9": "\u00e9\n\"q\"", "": "empty key", "\u0000": 0})", R"("just text")", R"(7)",
        R"([[[[{"deep": [[]]}]]]])",
        // Numbers at the edges of the readers' ways: beyond uint64 and int64 (a double then),
        // halfway cases, the smallest subnormal, long mantissas, exponents.
        R"([18446744073709551616, -9223372036854775809, 99999999999999999999999, 0.1, 0.3,
            2.2250738585072011e-308, 4.9e-324, 1.7976931348623157e308, 9007199254740993,
            0.000001, 1e-7, 123456789012345678901234567890e-10, 3.141592653589793238462643,
            5e-324, 2.4703282292062328e-324, 1E+2, 1e0, -1.5E-3, 100000000000000000000e-20])",
        "\xEF\xBB\xBF{\"bom\": 1}", "{\"key\": \"caf\xC3\xA9 \xF0\x9F\x98\x80\"}",
        R"({"pair": "\ud83d\ude00", "t": "\t\b\f\r\n\/\\"})",
        // More members than the short sort takes, with repeats.
        R"({"s": 1, "q": 2, "a": 3, "r": 4, "c": 5, "p": 6, "e": 7, "o": 8, "g": 9, "n": 10,
            "i": 11, "m": 12, "k": 13, "l": 14, "j": 15, "h": 16, "f": 17, "a": 18, "d": 19,
            "b": 20, "s": 21, "t": 22})"));

// Many numbers as a program writes them (17 digits, 6 digits, an exponent; whole numbers as
// signed and unsigned), each read as nlohmann reads it.
TEST(JsonTree, numbers_read_as_nlohmann_reads_them) {
  std::string text = "[";
  uint64_t x = 88172645463325252ull;
  for (int i = 0; i < 3000; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    double d;
    const uint64_t bits = (x & 0x800FFFFFFFFFFFFFull) | ((0x3C0ull + (x >> 52) % 0x80) << 52);
    std::memcpy(&d, &bits, sizeof d);
    char buf[64];
    for (const char* format : {"%.17g", "%.6g", "%.3e"}) {
      std::snprintf(buf, sizeof buf, format, d);
      text += std::string(text.size() > 1 ? "," : "") + buf;
    }
    text += "," + std::to_string(static_cast<int64_t>(x)) + "," + std::to_string(x);
  }
  text += "]";
  fb::JsonTree tree;
  fb::JsonTree::Error error;
  ASSERT_TRUE(tree.Parse(text, 256, error)) << error.what;
  EXPECT_TRUE(tree.readByRapidJson());
  EXPECT_EQ(Differs(tree.root(), json::parse(text), "$"), "");
}

TEST(JsonTree, the_map_reads_as_nlohmanns_tree) {
  std::string text, reason;
  ASSERT_TRUE(fb::ReadTextFile(std::string(FUSEBOX_ASSET_DIR) + "/scenes/Game2.json", 32u << 20,
                               text, reason))
      << reason;
  fb::JsonTree tree;
  fb::JsonTree::Error error;
  ASSERT_TRUE(tree.Parse(text, 256, error)) << error.what;
  EXPECT_TRUE(tree.readByRapidJson());
  EXPECT_EQ(Differs(tree.root(), json::parse(text), "$"), "");
}

TEST(JsonTree, nests_up_to_its_limit) {
  fb::JsonTree tree;
  fb::JsonTree::Error error;
  EXPECT_TRUE(tree.Parse("[[[{\"a\": 1}]]]", 4, error)) << error.what;
  EXPECT_FALSE(tree.Parse("[[[{\"a\": []}]]]", 4, error));
  EXPECT_EQ(error.kind, fb::JsonTree::Error::Kind::TooDeep);
}

// Texts that are not JSON (the limit is 4 levels here).
struct Fault {
  const char* text;
  fb::JsonTree::Error::Kind kind;
  size_t byte;  // the parser's position, for syntax errors
};

class JsonTreeRefuses : public ::testing::TestWithParam<Fault> {};

TEST_P(JsonTreeRefuses, with_the_kind_and_place_of_the_fault) {
  fb::JsonTree tree;
  fb::JsonTree::Error error;
  EXPECT_FALSE(tree.Parse(GetParam().text, 4, error));
  EXPECT_EQ(error.kind, GetParam().kind) << error.what;
  if (GetParam().kind == fb::JsonTree::Error::Kind::Syntax) {
    EXPECT_EQ(error.byte, GetParam().byte) << error.what;
    EXPECT_NE(error.what.find("syntax error"), std::string::npos) << error.what;
  }
}

using Kind = fb::JsonTree::Error::Kind;
INSTANTIATE_TEST_SUITE_P(
    Texts, JsonTreeRefuses,
    ::testing::Values(
        Fault{"", Kind::Syntax, 1}, Fault{"[1,]", Kind::Syntax, 4}, Fault{"[1 2]", Kind::Syntax, 4},
        Fault{"{\"a\": 1} x", Kind::Syntax, 10}, Fault{"[1e999]", Kind::NumberOutOfRange, 0},
        Fault{"[[[[[1]]]]]", Kind::TooDeep, 0},
        // Refused by nlohmann whichever reader tries first:
        // a lone surrogate, its bytes written raw, a NUL
        // inside the text, bytes that are not UTF-8.
        Fault{R"(["\udc00"])", Kind::Syntax, 8}, Fault{R"(["\ud800"])", Kind::Syntax, 9},
        Fault{"[\"\xED\xA0\x80\"]", Kind::Syntax, 4}, Fault{"[\"\xC0\xAF\"]", Kind::Syntax, 3},
        Fault{"[\"\xFF\"]", Kind::Syntax, 3},
        // a sequence cut short by the end of the text (RapidJSON would read past it)
        Fault{"[\"\xEF", Kind::Syntax, 4}, Fault{"{\"a\xF0\x9F", Kind::Syntax, 6},
        Fault{"[NaN]", Kind::Syntax, 2}, Fault{"[01]", Kind::Syntax, 3},
        Fault{"[1.]", Kind::Syntax, 4}));

// nlohmann reads a NUL byte as the end of the text; the tree reads such texts as it does.
TEST(JsonTree, a_nul_inside_the_text_reads_as_nlohmann_reads_it) {
  for (const std::string& text :
       {std::string("{}\0 x", 5), std::string("[\"a\0b\"]", 7), std::string("[1,\0 2]", 7)}) {
    fb::JsonTree tree;
    fb::JsonTree::Error error;
    const bool accepted = json::accept(text);
    ASSERT_EQ(tree.Parse(text, 256, error), accepted) << error.what;
    if (accepted) {
      EXPECT_EQ(Differs(tree.root(), json::parse(text), "$"), "");
    }
  }
}

}  // namespace

#pragma once
// JsonTree: the scene loader's read-only view of a parsed scene file. RapidJSON's reader parses
// (it reads a scene several times faster than nlohmann's), from a stream bounded by the text's
// end, with every number handed over as text and converted as nlohmann converts it; a text it
// refuses goes through nlohmann's SAX parser, whose verdict and message stand, so what is
// accepted and what every fault says are nlohmann's. The tree keeps every value in one block and
// every text in one buffer, so that a 130 KB scene costs a handful of allocations instead of one or
// more per value (nlohmann's own tree), and freeing it costs as little. It answers like nlohmann's
// tree on what the loader asks (the same type names, numbers and conversions, an object's members
// in key order with the last of a repeated key kept), so the loader's rules and messages stay as
// they were.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace fb {

class JsonNode {
 public:
  enum class Type : uint8_t { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };

  bool is_null() const { return _type == Type::Null; }
  bool is_boolean() const { return _type == Type::Boolean; }
  bool is_number() const {
    return _type == Type::Integer || _type == Type::Unsigned || _type == Type::Float;
  }
  bool is_number_integer() const { return _type == Type::Integer || _type == Type::Unsigned; }
  bool is_string() const { return _type == Type::String; }
  bool is_array() const { return _type == Type::Array; }
  bool is_object() const { return _type == Type::Object; }
  // "null", "boolean", "number", "string", "array" or "object", as nlohmann names them.
  const char* type_name() const;

  // Elements of an array or members of an object (0 for anything else).
  size_t size() const { return is_array() || is_object() ? _count : 0; }
  // Element i of an array, or (of an object) member i in key order. [Limit: i < size()]
  const JsonNode& operator[](size_t i) const { return _nodes[_kidsAt + i]; }
  // The member `key` of an object; null when there is none or this is no object.
  const JsonNode* find(std::string_view key) const;
  // This node's key, when it is a member of an object.
  std::string_view key() const { return {_chars + _keyAt, _keyLen}; }
  const JsonNode* begin() const { return size() ? _nodes + _kidsAt : nullptr; }
  const JsonNode* end() const { return size() ? _nodes + _kidsAt + _count : nullptr; }

  // The value in the type asked for, converted as nlohmann converts it: a number to double,
  // int64_t or int (whichever kind it was written as), a boolean, a string's text. Asking a
  // string or boolean of another type gives an empty string / false.
  template <class T>
  T get() const;
  std::string_view text() const { return {_chars + _textAt, _textLen}; }

  // The same value as nlohmann's tree (for the settings blocks, which the systems read as one).
  nlohmann::json ToJson() const;

 private:
  friend class JsonTree;
  Type _type = Type::Null;
  bool _bool = false;
  uint32_t _count = 0;
  union {
    int64_t _int;
    uint64_t _uint;
    double _float = 0;
  };
  // The tree's buffers (set once the parse is done) and where this node's key, text and
  // children lie in them; a scene has thousands of nodes, so they stay small.
  const char* _chars = nullptr;
  const JsonNode* _nodes = nullptr;
  uint32_t _keyAt = 0, _keyLen = 0, _textAt = 0, _textLen = 0, _kidsAt = 0;
};

template <>
double JsonNode::get<double>() const;
template <>
int64_t JsonNode::get<int64_t>() const;
template <>
int JsonNode::get<int>() const;
template <>
bool JsonNode::get<bool>() const;
template <>
std::string JsonNode::get<std::string>() const;

class JsonTree {
 public:
  // Nesting that no file of the game comes near; a reader that has no limit of its own uses it.
  static constexpr int kMaxNesting = 256;

  // What went wrong with a text that did not parse.
  struct Error {
    enum class Kind { None, Syntax, NumberOutOfRange, TooDeep } kind = Kind::None;
    size_t byte = 0;   // the parser's position (Syntax)
    std::string what;  // the parser's message (Syntax, NumberOutOfRange)
  };

  // Parses `text`; false, with `error` set, when it is not one JSON value or nests arrays and
  // objects deeper than `maxDepth`. [Limit: text below 4 GiB, as the loader's file limit keeps it]
  bool Parse(const std::string& text, int maxDepth, Error& error);
  const JsonNode& root() const { return _root; }
  // Whether RapidJSON read the last text (false: nlohmann did, or nothing parsed).
  bool readByRapidJson() const { return _rapid; }

 private:
  class Sax;
  // One parse, by RapidJSON (`rapid`) or by nlohmann.
  bool ParseWith(const std::string& text, int maxDepth, Error& error, bool rapid);
  std::vector<JsonNode> _nodes;  // every child of every array and object, siblings together
  std::string _chars;            // every key and string
  JsonNode _root;
  bool _rapid = false;
};

// Reads `text` as one JSON value into nlohmann's tree by the same reader, with the same verdict,
// as a scene file, so that every JSON file the game reads (scenes, replays, settings, input
// scripts) goes one way. False, with `error` set and `out` left alone, when JsonTree::Parse
// refuses the text.
bool ParseJson(const std::string& text, int maxDepth, nlohmann::json& out, JsonTree::Error& error);

}  // namespace fb

#include "engine/serial/JsonTree.h"

#include <algorithm>
#include <cstring>

// Without RAPIDJSON_SSE2/SSE42: RapidJSON's SIMD whitespace skip reads whole 16-byte blocks, past
// the end of the text (and it gained nothing measurable on a scene file).
#include <rapidjson/reader.h>
#include <rapidjson/stream.h>

namespace fb {

const char* JsonNode::type_name() const {
  switch (_type) {
    case Type::Null: return "null";
    case Type::Boolean: return "boolean";
    case Type::Integer:
    case Type::Unsigned:
    case Type::Float: return "number";
    case Type::String: return "string";
    case Type::Array: return "array";
    case Type::Object: return "object";
  }
  return "null";
}

const JsonNode* JsonNode::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  // Members are in key order, each key once.
  const JsonNode* first = begin();
  const JsonNode* last = end();
  const JsonNode* it = std::lower_bound(
      first, last, key, [](const JsonNode& n, std::string_view k) { return n.key() < k; });
  return it != last && it->key() == key ? it : nullptr;
}

template <>
double JsonNode::get<double>() const {
  switch (_type) {
    case Type::Integer: return static_cast<double>(_int);
    case Type::Unsigned: return static_cast<double>(_uint);
    case Type::Float: return _float;
    default: return 0;
  }
}

template <>
int64_t JsonNode::get<int64_t>() const {
  switch (_type) {
    case Type::Integer: return _int;
    case Type::Unsigned: return static_cast<int64_t>(_uint);
    case Type::Float: return static_cast<int64_t>(_float);
    default: return 0;
  }
}

template <>
int JsonNode::get<int>() const {
  return static_cast<int>(get<int64_t>());
}

template <>
bool JsonNode::get<bool>() const {
  return _type == Type::Boolean && _bool;
}

template <>
std::string JsonNode::get<std::string>() const {
  return std::string(text());
}

nlohmann::json JsonNode::ToJson() const {
  switch (_type) {
    case Type::Null: return nullptr;
    case Type::Boolean: return _bool;
    case Type::Integer: return _int;
    case Type::Unsigned: return _uint;
    case Type::Float: return _float;
    case Type::String: return std::string(text());
    case Type::Array: {
      nlohmann::json a = nlohmann::json::array();
      for (const JsonNode& n : *this) a.push_back(n.ToJson());
      return a;
    }
    case Type::Object: {
      nlohmann::json o = nlohmann::json::object();
      for (const JsonNode& n : *this) o[std::string(n.key())] = n.ToJson();
      return o;
    }
  }
  return nullptr;
}

// Values wait in `pending` until their container closes; then the container's children move to
// the tree's block, side by side, and the container keeps where they start.
class JsonTree::Sax {
 public:
  using json = nlohmann::json;
  Sax(JsonTree& tree, int maxDepth, Error& error)
      : _tree(tree), _maxDepth(maxDepth), _error(error) {}

  bool null() {
    Push(JsonNode::Type::Null);
    return true;
  }
  bool boolean(bool v) {
    Push(JsonNode::Type::Boolean)._bool = v;
    return true;
  }
  bool number_integer(json::number_integer_t v) {
    Push(JsonNode::Type::Integer)._int = v;
    return true;
  }
  bool number_unsigned(json::number_unsigned_t v) {
    Push(JsonNode::Type::Unsigned)._uint = v;
    return true;
  }
  bool number_float(json::number_float_t v, const json::string_t&) {
    Push(JsonNode::Type::Float)._float = v;
    return true;
  }
  bool string(json::string_t& s) { return Text(s); }
  bool Text(std::string_view s) {
    JsonNode& n = Push(JsonNode::Type::String);
    n._textAt = static_cast<uint32_t>(_tree._chars.size());
    n._textLen = static_cast<uint32_t>(s.size());
    _tree._chars += s;
    return true;
  }
  bool binary(json::binary_t&) { return true; }  // JSON text has none
  bool key(json::string_t& k) { return Key(k); }
  bool Key(std::string_view k) {
    _keyAt = static_cast<uint32_t>(_tree._chars.size());
    _keyLen = static_cast<uint32_t>(k.size());
    _tree._chars += k;
    _haveKey = true;
    return true;
  }
  bool start_object(size_t) { return Open(JsonNode::Type::Object); }
  bool start_array(size_t) { return Open(JsonNode::Type::Array); }
  bool end_object() { return Close(true); }
  bool end_array() { return Close(false); }
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& ex) {
    if (const auto* p = dynamic_cast<const json::parse_error*>(&ex)) {
      _error.kind = Error::Kind::Syntax;
      _error.byte = p->byte;
    } else {
      // A number too large for a double (1e999) comes as out_of_range, without a position.
      _error.kind = Error::Kind::NumberOutOfRange;
    }
    _error.what = ex.what();
    return false;
  }

  std::vector<JsonNode> pending;

 private:
  JsonNode& Push(JsonNode::Type type) {
    JsonNode& n = pending.emplace_back();
    n._type = type;
    if (_haveKey) {
      n._keyAt = _keyAt;
      n._keyLen = _keyLen;
      _haveKey = false;
    }
    return n;
  }
  bool Open(JsonNode::Type type) {
    if (static_cast<int>(_open.size()) >= _maxDepth) {
      _error.kind = Error::Kind::TooDeep;
      return false;
    }
    Push(type);
    _open.push_back(pending.size() - 1);
    return true;
  }
  bool Close(bool object) {
    const size_t at = _open.back();
    _open.pop_back();
    auto first = pending.begin() + static_cast<std::ptrdiff_t>(at + 1);
    auto last = pending.end();
    if (object) {
      // Key order, and the last of a repeated key, as nlohmann's tree keeps an object.
      const std::string& chars = _tree._chars;
      auto keyOf = [&chars](const JsonNode& n) {
        return std::string_view(chars).substr(n._keyAt, n._keyLen);
      };
      auto before = [&](const JsonNode& a, const JsonNode& b) { return keyOf(a) < keyOf(b); };
      // Objects in a scene have a handful of members: an insertion sort (stable, as the last of
      // a repeated key must stay last) without the buffer stable_sort allocates.
      if (last - first <= 16) {
        for (auto it = first + (first != last); it < last; ++it)
          for (auto j = it; j != first && before(*j, *(j - 1)); --j) std::iter_swap(j, j - 1);
      } else {
        std::stable_sort(first, last, before);
      }
      auto out = first;
      for (auto it = first; it != last; ++it) {
        if (it + 1 != last && keyOf(*(it + 1)) == keyOf(*it)) continue;
        *out++ = *it;
      }
      last = out;
    }
    JsonNode& container = pending[at];
    container._kidsAt = static_cast<uint32_t>(_tree._nodes.size());
    container._count = static_cast<uint32_t>(last - first);
    _tree._nodes.insert(_tree._nodes.end(), first, last);
    pending.resize(at + 1);
    return true;
  }

  JsonTree& _tree;
  int _maxDepth;
  Error& _error;
  std::vector<size_t> _open;  // where each open container lies in `pending`
  uint32_t _keyAt = 0, _keyLen = 0;
  bool _haveKey = false;
};

namespace {

// RapidJSON's reader driving the same tree. It is the fast way through a file; where it and
// nlohmann could ever part (a text RapidJSON takes that nlohmann refuses), the handler refuses,
// and any refusal sends the text through nlohmann, whose answer (and message) stands.
template <class Sax>
struct RapidHandler {
  Sax& sax;
  using json = nlohmann::json;
  // nlohmann refuses a lone UTF-16 surrogate ("\udc00"), which RapidJSON writes out as the
  // three bytes ED B0..BF xx; real text never holds those bytes (they are not UTF-8).
  static bool Clean(const char* s, size_t n) {
    for (const char* p = static_cast<const char*>(std::memchr(s, '\xED', n)); p;
         p = static_cast<const char*>(
             std::memchr(p + 1, '\xED', n - static_cast<size_t>(p + 1 - s))))
      if (p + 1 < s + n && static_cast<unsigned char>(p[1]) >= 0xA0) return false;
    return true;
  }
  bool Null() { return sax.null(); }
  bool Bool(bool b) { return sax.boolean(b); }
  bool Int(int i) { return sax.number_integer(i); }
  bool Uint(unsigned u) { return sax.number_unsigned(u); }
  bool Int64(int64_t i) { return sax.number_integer(i); }
  bool Uint64(uint64_t u) { return sax.number_unsigned(u); }
  bool Double(double d) {
    static const json::string_t kNoText;
    return sax.number_float(d, kNoText);
  }
  bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }  // not asked for
  bool String(const char* s, rapidjson::SizeType n, bool) {
    return Clean(s, n) && sax.Text(std::string_view(s, n));
  }
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    return Clean(s, n) && sax.Key(std::string_view(s, n));
  }
  bool StartObject() { return sax.start_object(0); }
  bool EndObject(rapidjson::SizeType) { return sax.end_object(); }
  bool StartArray() { return sax.start_array(0); }
  bool EndArray(rapidjson::SizeType) { return sax.end_array(); }
};

}  // namespace

namespace {

// RapidJSON 1.1.0 checks a multi-byte UTF-8 sequence by reading all of its continuation bytes,
// even past the NUL that ends the text: a lead byte among the last three would have it read
// beyond the buffer. No text it would accept has one there (a string still needs its closing
// quote), so such a text goes to nlohmann, whose verdict stands for every refused text anyway.
bool LeadByteAtTheEnd(const std::string& text) {
  for (size_t i = text.size() > 3 ? text.size() - 3 : 0; i < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) >= 0xC0) return true;
  return false;
}

}  // namespace

bool JsonTree::Parse(const std::string& text, int maxDepth, Error& error) {
  if (text.size() >= UINT32_MAX) {
    error = Error();
    error.kind = Error::Kind::Syntax;
    error.what = "text too long";
    return false;
  }
  // RapidJSON's stream ends at the first NUL byte; a text with one inside goes to nlohmann, which
  // refuses it.
  if (std::memchr(text.data(), '\0', text.size()) == nullptr && !LeadByteAtTheEnd(text) &&
      ParseWith(text, maxDepth, error, true))
    return true;
  return ParseWith(text, maxDepth, error, false);
}

bool JsonTree::ParseWith(const std::string& text, int maxDepth, Error& error, bool rapid) {
  _nodes.clear();
  _chars.clear();
  _root = JsonNode();
  _rapid = false;
  error = Error();
  // About one value for every 16 bytes of a scene file, and keys and strings under a third.
  _nodes.reserve(text.size() / 16);
  _chars.reserve(text.size() / 3);
  Sax sax(*this, maxDepth, error);
  sax.pending.reserve(256);
  bool ok = false;
  if (rapid) {
    // Full precision: the same double as strtod gives (nlohmann's way) for every number. The
    // reader recurses, at most as deep as the handler's depth limit lets it.
    constexpr unsigned kFlags =
        rapidjson::kParseValidateEncodingFlag | rapidjson::kParseFullPrecisionFlag;
    rapidjson::StringStream in(text.c_str());  // ends at the string's own NUL (none inside)
    rapidjson::Reader reader;
    RapidHandler<Sax> handler{sax};
    ok = !reader.Parse<kFlags>(in, handler).IsError();
  } else {
    ok = nlohmann::json::sax_parse(text, &sax);
  }
  if (!ok || sax.pending.size() != 1) {
    if (error.kind == Error::Kind::None) error.kind = Error::Kind::Syntax;
    _nodes.clear();
    _chars.clear();
    return false;
  }
  _root = sax.pending[0];
  _rapid = rapid;
  // The buffers are final: give every node their addresses.
  auto fix = [this](JsonNode& n) {
    n._chars = _chars.data();
    n._nodes = _nodes.data();
  };
  for (JsonNode& n : _nodes) fix(n);
  fix(_root);
  return true;
}

}  // namespace fb

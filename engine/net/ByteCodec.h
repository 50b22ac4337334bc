#pragma once
// The wire's bytes: a little-endian writer and a reader that never reads past its input.
//
// Messages are small and fixed in shape, so they are packed by hand into integers and fixed-point
// numbers rather than through a general serialiser: a snapshot of five characters fits in a
// hundred bytes, and a decoder that checks every field's range is the whole schema. The reader
// fails once and stays failed: a caller checks Ok() (and AtEnd()) after reading a whole message
// instead of after every field.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fb::net {

class ByteWriter {
 public:
  void U8(uint8_t v) { _bytes.push_back(v); }
  void U16(uint16_t v);
  void U32(uint32_t v);
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  const std::vector<uint8_t>& Bytes() const { return _bytes; }
  std::vector<uint8_t> Take() { return std::move(_bytes); }

 private:
  std::vector<uint8_t> _bytes;
};

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> in) : _in(in) {}
  // Each returns 0 once the input has run out (and from then on), and marks the reader failed.
  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  int16_t I16() { return static_cast<int16_t>(U16()); }
  // Marks the reader failed: for a field that was read whole but holds a value out of range.
  void Fail() { _ok = false; }
  bool Ok() const { return _ok; }
  // True when every byte was read and nothing failed: a message with bytes left over is malformed.
  bool Finished() const { return _ok && _at == _in.size(); }
  size_t Left() const { return _ok ? _in.size() - _at : 0; }

 private:
  bool Need(size_t n);
  std::span<const uint8_t> _in;
  size_t _at = 0;
  bool _ok = true;
};

}  // namespace fb::net

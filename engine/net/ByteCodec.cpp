/*
 * Packs integers low byte first and reads them back; each read goes through Need, whose failure
 * sticks.
 */
#include "engine/net/ByteCodec.h"

namespace fb::net {

void ByteWriter::U16(uint16_t v) {
  _bytes.push_back(static_cast<uint8_t>(v & 0xff));
  _bytes.push_back(static_cast<uint8_t>(v >> 8));
}

// 0x12345678 goes out as 78 56 34 12.
void ByteWriter::U32(uint32_t v) {
  U16(static_cast<uint16_t>(v & 0xffff));
  U16(static_cast<uint16_t>(v >> 16));
}

bool ByteReader::Need(size_t n) {
  // _at stays within the input, so the subtraction cannot wrap.
  if (!_ok || _in.size() - _at < n) {
    _ok = false;
    return false;
  }
  return true;
}

uint8_t ByteReader::U8() {
  if (!Need(1)) return 0;
  return _in[_at++];
}

uint16_t ByteReader::U16() {
  if (!Need(2)) return 0;
  uint16_t v = static_cast<uint16_t>(_in[_at] | (_in[_at + 1] << 8));
  _at += 2;
  return v;
}

uint32_t ByteReader::U32() {
  // Checks all four bytes first, so a short input consumes nothing.
  if (!Need(4)) return 0;
  uint32_t lo = U16();
  uint32_t hi = U16();
  return lo | (hi << 16);
}

}  // namespace fb::net

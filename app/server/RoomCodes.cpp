/*
 * Draws room codes and rejoin tokens through one loop over getrandom; a failed draw becomes
 * nullopt, never a partly filled value.
 */
#include "app/server/RoomCodes.h"

#include <sys/random.h>

#include <cerrno>

namespace fb::server {

bool RandomBytes(std::span<uint8_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A call may give fewer bytes than asked, so the next one goes on after them.
    done += static_cast<size_t>(n);
  }
  return true;
}

std::optional<online::RoomCode> NewRoomCode() {
  std::array<uint8_t, online::kRoomCodeLength> bytes;
  if (!RandomBytes(bytes)) return std::nullopt;
  online::RoomCode code;
  // 256 is a multiple of the alphabet's 32: the low five bits of a byte are uniform.
  for (size_t i = 0; i < code.size(); ++i) code[i] = online::kRoomCodeAlphabet[bytes[i] & 31];
  return code;
}

std::optional<online::RejoinToken> NewRejoinToken() {
  online::RejoinToken token;
  if (!RandomBytes(token)) return std::nullopt;
  return token;
}

bool SameToken(const online::RejoinToken& a, const online::RejoinToken& b) {
  uint8_t diff = 0;
  // The differing bits of each pair gather in diff with no early exit, so one mismatch anywhere
  // leaves it non-zero.
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<uint8_t>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace fb::server

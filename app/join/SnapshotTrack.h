#pragma once
// SnapshotTrack: the snapshots a client holds, rebuilt from the server's deltas.
//
// The server sends each snapshot as a delta against one this client acknowledged (its ackFrame),
// or whole (base 0). Acknowledgements travel while newer deltas are under way, so any of the
// recent frames may come back as a base: the newest kKeptSnapshots are kept. A delta against a
// frame not held, or one that does not fit its base, is refused whole and changes nothing; one
// older than the newest held is taken as a base no more (nothing goes back in time).
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "game/online/Messages.h"

namespace fb::join {

// Two seconds of snapshots at 30 a second: more than a round trip on any network a match can be
// played over.
constexpr size_t kKeptSnapshots = 64;

class SnapshotTrack {
 public:
  enum class Took { Newer, Older, Refused };
  // Applies the delta: Newer when it is the newest snapshot now (newest() is it), Older when it
  // is valid but no newer than the newest held (ignored), Refused (with *error) when its base is
  // not held or it does not apply.
  Took Take(const online::SnapshotDelta& delta, std::string* error = nullptr);
  // The newest snapshot (nullptr before the first).
  const online::Snapshot* newest() const { return _held.empty() ? nullptr : &_held.back(); }
  // The frame to acknowledge: the newest held, 0 before the first.
  uint32_t ackFrame() const { return _held.empty() ? 0 : _held.back().frame; }
  const online::Snapshot* Find(uint32_t frame) const;

 private:
  std::deque<online::Snapshot> _held;  // ascending frame
};

}  // namespace fb::join

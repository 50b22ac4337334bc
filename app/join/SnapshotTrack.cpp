/*
 * Rebuilds each snapshot from a delta and its base among the held ones, appending only frames
 * above the last, so the deque stays ascending and its back is the newest.
 */
#include "app/join/SnapshotTrack.h"

namespace fb::join {

const online::Snapshot* SnapshotTrack::Find(uint32_t frame) const {
  for (const online::Snapshot& s : _held)
    if (s.frame == frame) return &s;
  return nullptr;
}

SnapshotTrack::Took SnapshotTrack::Take(const online::SnapshotDelta& delta, std::string* error) {
  if (!_held.empty() && delta.frame <= _held.back().frame) return Took::Older;
  const online::Snapshot* base = nullptr;
  // Base 0 leaves the pointer null, which hands Apply a whole snapshot.
  if (delta.baseFrame != 0) {
    base = Find(delta.baseFrame);
    if (!base) {
      if (error)
        *error = "a snapshot against frame " + std::to_string(delta.baseFrame) +
                 ", which this client does not hold";
      return Took::Refused;
    }
  }
  std::optional<online::Snapshot> next = online::Apply(base, delta, error);
  if (!next) return Took::Refused;
  _held.push_back(std::move(*next));
  // Trimmed after the push, so the 65th snapshot drops the oldest frame.
  if (_held.size() > kKeptSnapshots) _held.pop_front();
  return Took::Newer;
}

}  // namespace fb::join

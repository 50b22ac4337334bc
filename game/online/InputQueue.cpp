#include "game/online/InputQueue.h"

namespace fb::online {

InputQueue::Added InputQueue::Add(const InputBatch& batch) {
  if (batch.inputs.empty()) return Added::Taken;
  if (batch.firstSeq > _received + 1) return Added::Gap;
  Added result = Added::Taken;
  for (size_t i = 0; i < batch.inputs.size(); ++i) {
    uint32_t seq = batch.firstSeq + static_cast<uint32_t>(i);
    if (seq <= _received) continue;  // sent before
    if (_queue.size() >= kMaxQueuedInputs) {
      result = Added::Trimmed;
      break;
    }
    _queue.push_back(batch.inputs[i]);
    _received = seq;
  }
  return result;
}

SteerInput InputQueue::Next() {
  _deepFor = _queue.size() > kTargetQueuedInputs ? _deepFor + 1 : 0;
  if (_deepFor >= kSurplusFrames) {
    // A second without need of the surplus: the oldest goes unapplied, as if it came on time
    // and had its frame. Its number counts as handed out, so the client's reconciling moves on.
    _queue.pop_front();
    ++_applied;
    ++_skipped;
  }
  if (!_queue.empty()) {
    _last = _queue.front();
    _queue.pop_front();
    ++_applied;
  }
  return _last;
}

}  // namespace fb::online

/*
 * Keeps _pending holding exactly the inputs numbered _applied + 1 to _newest: Add appends at the
 * back, Applied drops from the front, and TakeBatch copies from the tail without removing
 * anything.
 */
#include "app/join/InputSender.h"

#include <algorithm>

namespace fb::join {

bool InputSender::CanAdd() const {
  return _pending.size() < online::kMaxQueuedInputs &&
         _newest - _sent < static_cast<uint32_t>(online::kMaxInputsPerBatch);
}

uint32_t InputSender::Add(online::SteerInput input) {
  if (!CanAdd()) return 0;
  _pending.push_back(input);
  _last = input;
  return ++_newest;
}

bool InputSender::Applied(uint32_t seq) {
  if (seq > _newest) return false;
  // Cannot run out of entries to pop, since seq is at most _newest here.
  while (_applied < seq) {
    _pending.pop_front();
    ++_applied;
  }
  return true;
}

online::InputBatch InputSender::TakeBatch(uint32_t ackFrame) {
  online::InputBatch batch;
  batch.ackFrame = ackFrame;
  if (_newest == 0) return batch;
  if (_pending.empty()) {
    batch.firstSeq = _newest;
    batch.inputs = {_last};
    _sent = _newest;
    return batch;
  }
  const uint32_t unsent = _newest - _sent;
  // With _newest 10, _sent 8 and inputs 7 to 10 pending, unsent is 2, wanted is 4 and the batch
  // starts at number 7.
  const uint32_t wanted = std::max<uint32_t>(unsent, 1) + kResentInputs;
  const uint32_t count = std::min<uint32_t>({wanted, static_cast<uint32_t>(_pending.size()),
                                             static_cast<uint32_t>(online::kMaxInputsPerBatch)});
  batch.firstSeq = _newest - count + 1;
  batch.inputs.assign(_pending.end() - static_cast<std::ptrdiff_t>(count), _pending.end());
  _sent = _newest;
  return batch;
}

}  // namespace fb::join

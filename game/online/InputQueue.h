#pragma once
// InputQueue: one seat's steering as the server receives it, one input per fixed step.
//
// Clients number their inputs and send them in batches, and may resend the newest ones with the
// next batch; what was already received is skipped, so a resend changes nothing. The match
// takes one input a frame (Next). A client that falls behind leaves the queue empty: the last
// input holds, as a finger held on the screen keeps the character running. A client that runs
// ahead may queue no more than kMaxQueuedInputs; the rest of its batch is refused, so no client
// can bank moves to spend later or grow the server's memory.
#include <cstddef>
#include <cstdint>
#include <deque>

#include "game/online/Messages.h"

namespace fb::online {

constexpr size_t kMaxQueuedInputs = 30;  // half a second at the game's 60 frames a second

class InputQueue {
 public:
  enum class Added {
    Taken,    // every new input queued (a batch of resends alone also lands here)
    Trimmed,  // queued up to kMaxQueuedInputs; the newer ones were dropped
    Gap,      // the batch starts past the next expected number: inputs went missing, none taken
  };
  Added Add(const InputBatch& batch);
  // The input for this frame: the oldest queued, else the last one taken (zero before any).
  SteerInput Next();
  // The number of the newest input Next has handed out (0: none), for the client's reconciling.
  uint32_t lastApplied() const { return _applied; }
  size_t queued() const { return _queue.size(); }

 private:
  std::deque<SteerInput> _queue;
  uint32_t _received = 0;  // the newest number queued or applied
  uint32_t _applied = 0;
  SteerInput _last;
};

}  // namespace fb::online

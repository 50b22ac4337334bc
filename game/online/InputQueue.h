#pragma once
// InputQueue: one seat's steering as the server receives it, one input per fixed step.
//
// Clients number their inputs and send them in batches, and may resend the newest ones with the
// next batch; what was already received is skipped, so a resend changes nothing. The match
// takes one input a frame (Next). A client that falls behind leaves the queue empty: the last
// input holds, as a finger held on the screen keeps the character running. A client that runs
// ahead may queue no more than kMaxQueuedInputs; the rest of its batch is refused, so no client
// can bank moves to spend later or grow the server's memory.
//
// Every input waiting in the queue is a frame of delay between the finger and the character. A
// burst after a jitter spike leaves the queue deeper than the network needs from then on: once it
// has stayed deeper than kTargetQueuedInputs at every frame for kSurplusFrames, Next skips the
// oldest input and takes the one after it, each frame until the queue is back at the target, so
// the delay follows the network's present jitter rather than the worst it ever had. A feed that
// keeps the queue at the target or below loses nothing.
#include <cstddef>
#include <cstdint>
#include <deque>

#include "game/online/Messages.h"

namespace fb::online {

constexpr size_t kMaxQueuedInputs = 30;  // half a second at the game's 60 frames a second
// The depth Next finds at most, its own input counted, on a feed that needs no more: one input
// for this frame and one in hand for a batch that comes a frame late.
constexpr size_t kTargetQueuedInputs = 2;
constexpr int kSurplusFrames = 60;  // a second deeper than the target before inputs are skipped

class InputQueue {
 public:
  enum class Added {
    Taken,    // every new input queued (a batch of resends alone also lands here)
    Trimmed,  // queued up to kMaxQueuedInputs; the newer ones were dropped
    Gap,      // the batch starts past the next expected number: inputs went missing, none taken
  };
  Added Add(const InputBatch& batch);
  // The input for this frame: the oldest queued (the one after it while the queue drains a
  // surplus), else the last one taken (zero before any).
  SteerInput Next();
  // The number of the newest input Next has handed out (0: none), for the client's reconciling.
  uint32_t lastApplied() const { return _applied; }
  size_t queued() const { return _queue.size(); }
  // Inputs passed over while draining a surplus, since the start.
  uint32_t skipped() const { return _skipped; }

 private:
  std::deque<SteerInput> _queue;
  uint32_t _received = 0;  // the newest number queued or applied
  uint32_t _applied = 0;
  uint32_t _skipped = 0;
  int _deepFor = 0;  // frames in a row Next found the queue deeper than the target
  SteerInput _last;
};

}  // namespace fb::online

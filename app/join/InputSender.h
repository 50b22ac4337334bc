#pragma once
// InputSender: a seat's steering on its way to the server, the client's half of InputQueue's
// rules. Each fixed step's input gets the next number (from 1) and is kept until a snapshot says
// the server applied it. A batch carries every input made since the last batch and up to
// kResentInputs before them that are still unapplied, so a late batch costs the server nothing
// but a skipped resend.
//
// Two caps keep the server's queue from ever refusing an input, which would leave a gap that
// stops every later batch (InputQueue takes nothing past a missing number): no more than
// kMaxQueuedInputs outstanding, as many as the queue holds, and no more than kMaxInputsPerBatch
// made between two batches, as many as one batch carries.
#include <cstdint>
#include <deque>

#include "game/online/InputQueue.h"
#include "game/online/Messages.h"

namespace fb::join {

// Older unapplied inputs sent again with each batch. Two keep a client's upload under 2 KB/s at
// 60 batches a second (25 bytes a batch with its WebSocket frame).
constexpr int kResentInputs = 2;

class InputSender {
 public:
  // Whether another input may be numbered now (see the caps above).
  bool CanAdd() const;
  // Numbers the next step's input and keeps it until the server applies it; returns its number,
  // or 0 (nothing kept) when !CanAdd().
  uint32_t Add(online::SteerInput input);
  // The server's word that it has applied every input up to `seq` (a snapshot's lastInputSeq).
  // A number older than one already heard changes nothing; one past the newest input made is a
  // server in the wrong, and returns false without changing anything.
  bool Applied(uint32_t seq);
  // The next batch, with ackFrame as the newest snapshot frame held: the inputs made since the
  // last batch and up to kResentInputs unapplied ones before them; with nothing new, the newest
  // input alone (the server skips it, and the acknowledgement still goes). Empty inputs (send
  // nothing) before the first input.
  online::InputBatch TakeBatch(uint32_t ackFrame);

  uint32_t newest() const { return _newest; }
  uint32_t applied() const { return _applied; }
  // The inputs made and not yet applied, oldest first (numbered applied()+1 ... newest()).
  const std::deque<online::SteerInput>& pending() const { return _pending; }

 private:
  std::deque<online::SteerInput> _pending;
  online::SteerInput _last;
  uint32_t _newest = 0;
  uint32_t _applied = 0;
  uint32_t _sent = 0;  // the newest number a batch carried
};

}  // namespace fb::join

// The client's half of the input rules: numbering, what each batch carries and resends, what the
// server's acknowledgement releases, and the caps on inputs outstanding. Batches are checked
// against the server's own InputQueue, so the two halves cannot drift apart.
#include "app/join/InputSender.h"

#include <gtest/gtest.h>

#include "game/online/InputQueue.h"

namespace {

using fb::join::InputSender;
using fb::join::kResentInputs;
using fb::online::InputBatch;
using fb::online::InputQueue;
using fb::online::kMaxInputsPerBatch;
using fb::online::kMaxQueuedInputs;
using fb::online::SteerInput;

SteerInput Nth(int i) { return SteerInput{static_cast<int16_t>(i), 0}; }

TEST(InputSender, a_batch_carries_the_new_inputs_and_resends_the_unapplied_ones_before_them) {
  InputSender sender;
  EXPECT_TRUE(sender.TakeBatch(0).inputs.empty()) << "nothing to send before the first input";
  EXPECT_EQ(sender.Add(Nth(1)), 1u);
  InputBatch b = sender.TakeBatch(0);
  EXPECT_EQ(b.firstSeq, 1u);
  ASSERT_EQ(b.inputs.size(), 1u);
  for (int i = 2; i <= 6; ++i) {
    EXPECT_EQ(sender.Add(Nth(i)), static_cast<uint32_t>(i));
    b = sender.TakeBatch(static_cast<uint32_t>(10 * i));
  }
  // One new input a batch: the newest and kResentInputs before it.
  EXPECT_EQ(b.ackFrame, 60u);
  ASSERT_EQ(b.inputs.size(), static_cast<size_t>(kResentInputs + 1));
  EXPECT_EQ(b.firstSeq, 6u - kResentInputs);
  EXPECT_EQ(b.inputs.front(), Nth(6 - kResentInputs));
  EXPECT_EQ(b.inputs.back(), Nth(6));
  // Four made between two batches: all four go, and the resends before them.
  for (int i = 7; i <= 10; ++i) sender.Add(Nth(i));
  b = sender.TakeBatch(61);
  EXPECT_EQ(b.firstSeq, 7u - kResentInputs);
  EXPECT_EQ(b.inputs.size(), static_cast<size_t>(4 + kResentInputs));
  // Applied up to 9: only the newest is outstanding, and resending stops at it.
  EXPECT_TRUE(sender.Applied(9));
  sender.Add(Nth(11));
  b = sender.TakeBatch(62);
  EXPECT_EQ(b.firstSeq, 10u);
  EXPECT_EQ(b.inputs.size(), 2u);
  // Everything applied and nothing new: the newest alone carries the acknowledgement.
  EXPECT_TRUE(sender.Applied(11));
  b = sender.TakeBatch(63);
  EXPECT_EQ(b.firstSeq, 11u);
  ASSERT_EQ(b.inputs.size(), 1u);
  EXPECT_EQ(b.inputs.front(), Nth(11));
  EXPECT_EQ(b.ackFrame, 63u);
}

TEST(InputSender, acknowledgements_that_go_back_or_run_past_the_newest_change_nothing) {
  InputSender sender;
  for (int i = 1; i <= 4; ++i) sender.Add(Nth(i));
  EXPECT_TRUE(sender.Applied(3));
  EXPECT_TRUE(sender.Applied(2)) << "an older acknowledgement is no fault, only stale";
  EXPECT_EQ(sender.applied(), 3u);
  EXPECT_FALSE(sender.Applied(5)) << "the server claims an input never made";
  EXPECT_EQ(sender.applied(), 3u);
  ASSERT_EQ(sender.pending().size(), 1u);
  EXPECT_EQ(sender.pending().front(), Nth(4));
}

TEST(InputSender, stops_numbering_at_a_batch_unsent_and_at_a_queue_unapplied) {
  InputSender sender;
  for (int i = 1; i <= kMaxInputsPerBatch; ++i) ASSERT_NE(sender.Add(Nth(i)), 0u);
  EXPECT_FALSE(sender.CanAdd()) << "one batch could not carry another";
  EXPECT_EQ(sender.Add(Nth(99)), 0u);
  EXPECT_EQ(sender.TakeBatch(0).inputs.size(), static_cast<size_t>(kMaxInputsPerBatch));
  int made = kMaxInputsPerBatch;
  while (sender.CanAdd()) {
    sender.Add(Nth(++made));
    sender.TakeBatch(0);
  }
  EXPECT_EQ(made, static_cast<int>(kMaxQueuedInputs)) << "as many unapplied as the queue holds";
  sender.Applied(1);
  EXPECT_TRUE(sender.CanAdd());
  EXPECT_EQ(sender.Add(Nth(99)), static_cast<uint32_t>(kMaxQueuedInputs + 1));
}

// The server's queue takes every input exactly once and in order, however many steps go between
// two batches, and with batches lost as long as fewer than kResentInputs + 1 go in a row.
TEST(InputSender, the_servers_queue_takes_every_input_once_in_order_from_its_batches) {
  struct Case {
    int stepsPerBatch;
    int lostEvery;  // 0: none lost
  };
  for (const Case c : {Case{1, 0}, Case{1, 2}, Case{1, 3}, Case{5, 0}, Case{12, 0}}) {
    InputSender sender;
    InputQueue queue;
    int served = 0, made = 0;
    for (int tick = 1; tick <= 300; ++tick) {
      for (int s = 0; s < c.stepsPerBatch && sender.CanAdd(); ++s) sender.Add(Nth(++made));
      const InputBatch batch = sender.TakeBatch(0);
      if (!(c.lostEvery && tick % c.lostEvery == 0)) {
        ASSERT_NE(queue.Add(batch), InputQueue::Added::Gap) << "tick " << tick;
      }
      // The server applies as many a tick as the client makes.
      for (int s = 0; s < c.stepsPerBatch && queue.queued() > 0; ++s) {
        ASSERT_EQ(queue.Next(), Nth(++served)) << c.stepsPerBatch << " a batch, tick " << tick;
        ASSERT_TRUE(sender.Applied(queue.lastApplied()));
      }
    }
    EXPECT_GE(served, made - kMaxQueuedInputs) << c.stepsPerBatch << " a batch";
    EXPECT_GT(served, 250 * c.stepsPerBatch / 2) << c.stepsPerBatch << " a batch";
  }
}

}  // namespace

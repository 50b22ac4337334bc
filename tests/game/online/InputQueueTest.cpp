// A seat's input queue: resends change nothing, a gap is refused whole, a client cannot bank
// more than the cap, and an empty queue holds the last steering.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/online/InputQueue.h"

namespace fb::online {
namespace {

SteerInput East() { return SteerInput::FromDirection({1, 0}); }
SteerInput North() { return SteerInput::FromDirection({0, 1}); }

InputBatch Batch(uint32_t first, std::vector<SteerInput> inputs) {
  return {first, 0, std::move(inputs)};
}

TEST(InputQueue, one_input_a_frame_in_order_then_the_last_holds) {
  InputQueue q;
  EXPECT_EQ(q.Next(), SteerInput{}) << "nothing received yet: standing still";
  EXPECT_EQ(q.lastApplied(), 0u);
  EXPECT_EQ(q.Add(Batch(1, {East(), North()})), InputQueue::Added::Taken);
  EXPECT_EQ(q.Next(), East());
  EXPECT_EQ(q.Next(), North());
  EXPECT_EQ(q.lastApplied(), 2u);
  EXPECT_EQ(q.Next(), North()) << "a late client keeps running the way it pointed";
  EXPECT_EQ(q.lastApplied(), 2u);
}

TEST(InputQueue, resent_inputs_are_skipped) {
  InputQueue q;
  q.Add(Batch(1, {East(), East()}));
  q.Next();
  // 1 and 2 again, and 3 new.
  EXPECT_EQ(q.Add(Batch(1, {North(), North(), North()})), InputQueue::Added::Taken);
  EXPECT_EQ(q.queued(), 2u);
  EXPECT_EQ(q.Next(), East());
  EXPECT_EQ(q.Next(), North());
  EXPECT_EQ(q.lastApplied(), 3u);
}

TEST(InputQueue, a_gap_takes_nothing) {
  InputQueue q;
  q.Add(Batch(1, {East()}));
  EXPECT_EQ(q.Add(Batch(3, {North()})), InputQueue::Added::Gap);
  EXPECT_EQ(q.queued(), 1u);
  EXPECT_EQ(q.Add(Batch(2, {North()})), InputQueue::Added::Taken);
  EXPECT_EQ(q.queued(), 2u);
}

TEST(InputQueue, no_more_than_the_cap_is_banked) {
  InputQueue q;
  uint32_t seq = 1;
  while (q.queued() < kMaxQueuedInputs) {
    ASSERT_EQ(q.Add(Batch(seq, {East()})), InputQueue::Added::Taken);
    ++seq;
  }
  EXPECT_EQ(q.Add(Batch(seq, {North(), North()})), InputQueue::Added::Trimmed);
  EXPECT_EQ(q.queued(), kMaxQueuedInputs);
  // What was trimmed was not received: the client may send it again once there is room.
  q.Next();
  EXPECT_EQ(q.Add(Batch(seq, {North()})), InputQueue::Added::Taken);
  EXPECT_EQ(q.queued(), kMaxQueuedInputs);
}

}  // namespace
}  // namespace fb::online

// A seat's input queue: resends change nothing, a gap is refused whole, a client cannot bank
// more than the cap, an empty queue holds the last steering, and a surplus left by a jitter
// spike drains back to the target depth while a steady feed loses nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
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

// The input numbered `seq`, told apart from every other by its drag.
SteerInput Numbered(uint32_t seq) {
  return {static_cast<int16_t>(seq % 30000 + 1), static_cast<int16_t>(seq / 30000)};
}

uint32_t NumberOf(SteerInput in) {
  return static_cast<uint32_t>(in.x - 1) + static_cast<uint32_t>(in.z) * 30000u;
}

// A client making one input a frame and sending it, with up to two older unapplied ones again,
// as InputSender does; each batch reaches the server `delay(frame)` frames after it was made,
// never before the one sent ahead of it (a WebSocket keeps the order).
struct Feed {
  InputQueue q;
  std::deque<std::pair<long long, InputBatch>> inFlight;
  long long lastArrival = 0;
  uint32_t made = 0;
  std::vector<uint32_t> applied;  // the number Next handed out, frame by frame (0: none yet)
  std::vector<size_t> depth;      // the queue after each frame's Next

  template <class Delay>
  void Frames(long long count, Delay delay) {
    for (long long i = 0; i < count; ++i) {
      const long long now = static_cast<long long>(made);
      ++made;
      InputBatch b;
      b.firstSeq = made > 2 ? made - 2 : 1;
      for (uint32_t seq = b.firstSeq; seq <= made; ++seq) b.inputs.push_back(Numbered(seq));
      lastArrival = std::max(lastArrival, now + delay(now));
      inFlight.push_back({lastArrival, b});
      while (!inFlight.empty() && inFlight.front().first <= now) {
        EXPECT_NE(q.Add(inFlight.front().second), InputQueue::Added::Gap);
        inFlight.pop_front();
      }
      const SteerInput in = q.Next();
      applied.push_back(q.lastApplied() ? NumberOf(in) : 0);
      depth.push_back(q.queued());
    }
  }
};

struct SteadyFeed {
  const char* name;
  int every;  // frames between two batches
  int ahead;  // inputs in hand before the first frame's Next
};

class InputQueueSteady : public ::testing::TestWithParam<SteadyFeed> {};

TEST_P(InputQueueSteady, loses_nothing_and_applies_each_input_in_turn) {
  const SteadyFeed f = GetParam();
  InputQueue q;
  uint32_t sent = 0, expect = 1;
  auto send = [&](uint32_t upTo) {
    InputBatch b;
    b.firstSeq = sent + 1;
    for (uint32_t seq = sent + 1; seq <= upTo; ++seq) b.inputs.push_back(Numbered(seq));
    ASSERT_EQ(q.Add(b), InputQueue::Added::Taken);
    sent = upTo;
  };
  send(static_cast<uint32_t>(f.ahead));
  for (long long frame = 0; frame < 1800; ++frame) {
    // The batch with this frame's input (and those up to the next batch) comes in time.
    if (frame % f.every == 0) send(static_cast<uint32_t>(frame + f.every + f.ahead));
    ASSERT_EQ(NumberOf(q.Next()), expect) << "frame " << frame;
    ++expect;
  }
  EXPECT_EQ(q.skipped(), 0u);
  EXPECT_EQ(q.lastApplied(), expect - 1);
}

INSTANTIATE_TEST_SUITE_P(Feeds, InputQueueSteady,
                         ::testing::Values(SteadyFeed{"one_a_frame", 1, 0},
                                           SteadyFeed{"one_a_frame_one_in_hand", 1, 1},
                                           SteadyFeed{"three_every_third_frame", 3, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InputQueue, a_burst_is_kept_for_a_second_then_drained_to_the_target) {
  Feed feed;
  feed.Frames(125, [](long long) { return 0; });
  // 25 frames stalled, then everything at once: the queue takes it all.
  const long long stallEnd = 150;
  feed.Frames(25, [&](long long now) { return stallEnd - now; });
  feed.Frames(1, [](long long) { return 0; });
  ASSERT_EQ(feed.q.queued(), 25u);
  // For a second it keeps every input (the spike may come again) ...
  feed.Frames(kSurplusFrames - 2, [](long long) { return 0; });
  EXPECT_EQ(feed.q.skipped(), 0u);
  EXPECT_EQ(feed.q.queued(), 25u);
  // ... then takes two a frame until it is back at the target, and stays there, having
  // skipped the surplus and no more.
  feed.Frames(60, [](long long) { return 0; });
  EXPECT_LE(feed.q.queued(), kTargetQueuedInputs);
  const uint32_t skipped = feed.q.skipped();
  EXPECT_GE(skipped, 25u - kTargetQueuedInputs);
  EXPECT_LE(skipped, 25u);
  feed.Frames(600, [](long long) { return 0; });
  EXPECT_EQ(feed.q.skipped(), skipped) << "a steady feed after the drain loses nothing more";
  // Handed out in order (the last one held through the stall).
  for (size_t i = 1; i < feed.applied.size(); ++i)
    ASSERT_GE(feed.applied[i], feed.applied[i - 1]) << "frame " << i;
  EXPECT_EQ(feed.q.lastApplied(), feed.applied.back());
}

class InputQueueJitter : public ::testing::TestWithParam<unsigned> {};

TEST_P(InputQueueJitter, the_depth_follows_the_present_jitter_not_the_worst_seen) {
  std::mt19937 rng(GetParam());
  Feed feed;
  // Ten seconds of spikes up to 25 frames late, then twenty of at most two frames.
  feed.Frames(600, [&](long long) { return std::uniform_int_distribution<long long>(0, 25)(rng); });
  const size_t deepest = *std::max_element(feed.depth.begin(), feed.depth.end());
  EXPECT_GE(deepest, 10u) << "the spikes queue up inputs";
  feed.Frames(1200, [&](long long) { return std::uniform_int_distribution<long long>(0, 2)(rng); });
  // After the first few seconds of calm the queue stays near the target: the jitter of two
  // frames on top of it, never the spikes' depth again.
  const auto calm = feed.depth.begin() + 600 + 300;
  EXPECT_LE(*std::max_element(calm, feed.depth.end()), kTargetQueuedInputs + 2);
  for (size_t i = 1; i < feed.applied.size(); ++i)
    ASSERT_GE(feed.applied[i], feed.applied[i - 1]) << "frame " << i;
  EXPECT_GT(feed.q.skipped(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, InputQueueJitter, ::testing::Values(1u, 2u, 3u));

}  // namespace
}  // namespace fb::online

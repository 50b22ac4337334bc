// The snapshots a client rebuilds from deltas: against any recent frame it acknowledged, whole
// ones, and the deltas it must refuse without losing what it holds.
#include "app/join/SnapshotTrack.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using fb::join::kKeptSnapshots;
using fb::join::SnapshotTrack;
using fb::online::CharacterState;
using fb::online::MakeDelta;
using fb::online::Snapshot;

// A small match: two characters, two generators, a cage and an exit, moved on by each frame.
Snapshot At(uint32_t frame) {
  Snapshot s;
  s.frame = frame;
  s.clock = frame * 2;
  s.phase = fb::online::MatchPhase::Playing;
  s.characters = {CharacterState{static_cast<int16_t>(frame), 5, 0, {}},
                  CharacterState{-3, static_cast<int16_t>(frame % 7), 100, {}}};
  s.generators = {static_cast<uint16_t>(frame % 10000), 0};
  s.cages = {{}};
  s.exits = {0};
  return s;
}

TEST(SnapshotTrack, rebuilds_every_frame_from_deltas_against_older_acknowledged_frames) {
  SnapshotTrack track;
  EXPECT_EQ(track.ackFrame(), 0u);
  ASSERT_EQ(track.Take(MakeDelta(At(1), nullptr, 0)), SnapshotTrack::Took::Newer);
  // Each later delta against a frame a few behind the newest, as acknowledgements lag.
  for (uint32_t f = 2; f <= 100; ++f) {
    const uint32_t base = f > 5 ? f - 4 : 1;
    const Snapshot baseline = At(base);
    std::string error;
    ASSERT_EQ(track.Take(MakeDelta(At(f), &baseline, f), &error), SnapshotTrack::Took::Newer)
        << "frame " << f << ": " << error;
    ASSERT_NE(track.newest(), nullptr);
    EXPECT_EQ(*track.newest(), At(f)) << "frame " << f;
    EXPECT_EQ(track.ackFrame(), f);
  }
}

TEST(SnapshotTrack, refuses_a_delta_against_a_frame_it_does_not_hold_and_keeps_its_own) {
  SnapshotTrack track;
  track.Take(MakeDelta(At(1), nullptr, 0));
  for (uint32_t f = 2; f <= kKeptSnapshots + 10; ++f) {
    const Snapshot prev = At(f - 1);
    track.Take(MakeDelta(At(f), &prev, 0));
  }
  const uint32_t newest = track.ackFrame();
  const Snapshot forgotten = At(2);  // older than the kept window
  std::string error;
  EXPECT_EQ(track.Take(MakeDelta(At(newest + 1), &forgotten, 0), &error),
            SnapshotTrack::Took::Refused);
  EXPECT_EQ(error, "a snapshot against frame 2, which this client does not hold");
  EXPECT_EQ(track.ackFrame(), newest);
  EXPECT_EQ(*track.newest(), At(newest));

  // A delta that counts a character more than its base holds is refused too.
  const Snapshot base = At(newest);
  fb::online::SnapshotDelta bigger = MakeDelta(At(newest + 1), &base, 0);
  ++bigger.characterCount;
  EXPECT_EQ(track.Take(bigger, &error), SnapshotTrack::Took::Refused);
  EXPECT_EQ(*track.newest(), At(newest));

  // And one that goes back in time is ignored, not taken as the newest.
  const Snapshot older = At(newest - 2);
  const Snapshot olderBase = At(newest - 3);
  EXPECT_EQ(track.Take(MakeDelta(older, &olderBase, 0)), SnapshotTrack::Took::Older);
  EXPECT_EQ(track.ackFrame(), newest);
}

}  // namespace

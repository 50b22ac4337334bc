// The online match's messages: what is encoded decodes to the same thing and back to the same
// bytes, a delta carries only what changed and rebuilds the snapshot on its baseline, and every
// malformed message is refused whole with its reason.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/net/ByteCodec.h"
#include "game/online/Messages.h"

namespace fb::online {
namespace {

using Bytes = std::vector<uint8_t>;

// The shared starting point of these tests. Its counts (five characters, three generators, two
// cages, two exits) fix the byte offsets further down, and its frame 120 is the baseline frame the
// delta tests expect. Positions and yaw include the ends of their ranges.
Snapshot Sample() {
  Snapshot s;
  s.frame = 120;
  s.clock = 200;
  s.phase = MatchPhase::Playing;
  s.characters = {{1200, -340, 16384, CharacterStatus::Free},
                  {-32767, 32767, 0, CharacterStatus::Free},
                  {0, 0, 65535, CharacterStatus::Caged},
                  {500, 500, 100, CharacterStatus::Escaped},
                  {-1, 1, 7, CharacterStatus::Caught}};
  s.generators = {0, 2500, kFractionOne};
  // The second cage holds character 2, the one whose status above is Caged.
  s.cages = {{kNoOccupant, 0}, {2, 4000}};
  s.exits = {0, 1};
  return s;
}

// Takes the receiver's whole path, decoding and then applying to `base`, which is null for a whole
// snapshot. A failure is recorded and a default Snapshot returned, so the caller's comparison
// fails too instead of crashing.
Snapshot Decoded(const Bytes& bytes, const Snapshot* base) {
  std::string error;
  auto m = Decode(bytes, &error);
  EXPECT_TRUE(m.has_value()) << error;
  if (!m) return {};
  EXPECT_TRUE(std::holds_alternative<SnapshotDelta>(*m));
  auto s = Apply(base, std::get<SnapshotDelta>(*m), &error);
  EXPECT_TRUE(s.has_value()) << error;
  return s ? *s : Snapshot{};
}

TEST(Messages, an_input_batch_comes_back_the_same_and_its_bytes_too) {
  InputBatch batch{.firstSeq = 41, .ackFrame = 120};
  // Covers a unit direction, a still finger, fractions, and a direction of length 5 that has to be
  // scaled down to (0.6, -0.8).
  batch.inputs = {SteerInput::FromDirection({1, 0}), SteerInput::FromDirection({0, 0}),
                  SteerInput::FromDirection({-0.6f, 0.8f}), SteerInput::FromDirection({3, -4})};
  Bytes bytes = Encode(batch);
  std::string error;
  auto m = Decode(bytes, &error);
  ASSERT_TRUE(m.has_value()) << error;
  ASSERT_TRUE(std::holds_alternative<InputBatch>(*m));
  EXPECT_EQ(std::get<InputBatch>(*m), batch);
  EXPECT_EQ(Encode(std::get<InputBatch>(*m)), bytes);
}

TEST(Messages, steering_keeps_its_direction_and_a_lifted_finger_stays_still) {
  for (glm::vec2 d : {glm::vec2(1, 0), glm::vec2(0, -1), glm::vec2(0.6f, 0.8f), glm::vec2(-5, 12),
                      glm::vec2(1e-3f, 0)}) {
    glm::vec2 back = SteerInput::FromDirection(d).Direction();
    // Only the direction is kept: (-5, 12) and the tiny (0.001, 0) both come back with length 1.
    // The tolerance leaves room for rounding to 16 bits, where a step is about 0.00003. Zero
    // cannot be normalized, so it is checked apart, after the loop.
    glm::vec2 unit = glm::normalize(d);
    EXPECT_NEAR(back.x, unit.x, 1e-4f) << d.x << "," << d.y;
    EXPECT_NEAR(back.y, unit.y, 1e-4f) << d.x << "," << d.y;
  }
  EXPECT_EQ(SteerInput::FromDirection({0, 0}), SteerInput{});
  EXPECT_EQ(SteerInput{}.Direction(), glm::vec2(0));
}

TEST(Messages, a_whole_snapshot_rebuilds_the_match_state) {
  Snapshot s = Sample();
  Bytes bytes = Encode(MakeDelta(s, nullptr, 9));
  EXPECT_EQ(Decoded(bytes, nullptr), s);
  auto m = Decode(bytes);
  ASSERT_TRUE(m);
  // The input number belongs to the delta and not to the snapshot, so comparing snapshots would
  // miss a wrong one.
  EXPECT_EQ(std::get<SnapshotDelta>(*m).lastInputSeq, 9u);
  EXPECT_EQ(Encode(std::get<SnapshotDelta>(*m)), bytes);
}

TEST(Messages, a_delta_carries_only_what_changed_and_rebuilds_on_its_baseline) {
  Snapshot base = Sample();
  Snapshot now = base;
  now.frame = 123;
  now.clock = 205;
  // Moves x from 1200 to 1212 and leaves yaw and status alone, so the entry should carry a
  // position and nothing else.
  now.characters[0].x += 12;
  now.characters[3].status = CharacterStatus::Caught;
  now.generators[1] = 2600;
  now.cages[0] = {1, 0};
  SnapshotDelta d = MakeDelta(now, &base, 44);
  EXPECT_EQ(d.baseFrame, 120u);
  EXPECT_FALSE(d.phase.has_value());
  ASSERT_EQ(d.characters.size(), 2u);
  EXPECT_TRUE(d.characters[0].position && !d.characters[0].yaw && !d.characters[0].status);
  // Entries are packed, not indexed by character: the second entry here is character 3, whose
  // status changed.
  EXPECT_TRUE(d.characters[1].status && !d.characters[1].position);
  EXPECT_EQ(d.generators.size(), 1u);
  EXPECT_TRUE(d.exits.empty());
  Bytes deltaBytes = Encode(d);
  EXPECT_LT(deltaBytes.size() * 2, Encode(MakeDelta(now, nullptr, 44)).size());
  EXPECT_EQ(Decoded(deltaBytes, &base), now);

  // Nothing changed: the delta is the frame and the counts alone.
  Snapshot still = now;
  // The frame has to move on even when nothing else does, because a delta whose base is not before
  // its frame is refused.
  still.frame = 124;
  SnapshotDelta none = MakeDelta(still, &now, 44);
  EXPECT_TRUE(none.characters.empty() && none.generators.empty() && none.cages.empty() &&
              !none.clock);
  EXPECT_EQ(Decoded(Encode(none), &now), still);
}

TEST(Messages, a_delta_on_the_wrong_baseline_is_refused) {
  Snapshot base = Sample();
  Snapshot now = base;
  now.frame = 130;
  now.characters[1].yaw = 9;
  SnapshotDelta d = MakeDelta(now, &base, 1);
  std::string error;
  // With no baseline at all the delta cannot be applied. Next, frame 119 fails against the delta's
  // base of 120, and a baseline with the right frame but one exit fewer fails on its shape.
  EXPECT_FALSE(Apply(nullptr, d, &error));
  EXPECT_NE(error.find("not held"), std::string::npos) << error;
  Snapshot other = base;
  other.frame = 119;
  EXPECT_FALSE(Apply(&other, d, &error));
  Snapshot fewer = base;
  fewer.exits.pop_back();
  EXPECT_FALSE(Apply(&fewer, d, &error));
  EXPECT_NE(error.find("shape"), std::string::npos) << error;
  // A baseline of another shape makes the server send everything instead.
  Snapshot grown = now;
  grown.exits.push_back(1);
  SnapshotDelta whole = MakeDelta(grown, &base, 1);
  // Base frame 0 marks a whole snapshot. No real frame can be mistaken for it, since the decoder
  // refuses frame 0.
  EXPECT_EQ(whole.baseFrame, 0u);
  EXPECT_EQ(Decoded(Encode(whole), nullptr), grown);
}

// Each row makes one malformed message; the decoder must refuse it and say why.
struct Malformed {
  const char* name;
  std::function<Bytes()> make;
  const char* reason;  // a piece of the reason given
};

// Writes the bytes by hand so that a message can break the rules. A negative `count` means the
// true number of pairs; any other value is written as given, so a count of 2 over one pair
// promises an input that is not there.
Bytes InputWith(uint32_t firstSeq, std::vector<std::pair<int16_t, int16_t>> steer, int count = -1) {
  net::ByteWriter w;
  w.U8(kProtocolVersion);
  w.U8(static_cast<uint8_t>(MessageKind::Input));
  w.U32(firstSeq);
  w.U32(0);
  w.U8(static_cast<uint8_t>(count < 0 ? static_cast<int>(steer.size()) : count));
  for (auto [x, z] : steer) {
    w.I16(x);
    w.I16(z);
  }
  return w.Take();
}

// A whole snapshot of Sample(), with `patch` applied to its bytes at `offset`.
Bytes WholeWith(size_t offset, std::vector<uint8_t> patch) {
  Bytes b = Encode(MakeDelta(Sample(), nullptr, 1));
  // The bounds-checked at() throws if an offset has gone stale and points past the end, and the
  // message never grows.
  for (size_t i = 0; i < patch.size(); ++i) b.at(offset + i) = patch[i];
  return b;
}

// Byte offsets in a whole snapshot of Sample(): header 2, frame 4, base 4, input 4, flags 1.
constexpr size_t kFrame = 2, kBase = 6, kFlags = 14, kPhase = 19, kCharCount = 20, kCharMask = 21,
                 kFirstFields = 22, kFirstStatus = 29;
// Works out to 20 + 2 + 40 = 62. Within a character the order is fields byte, position, yaw,
// status, which puts the first one's status at 22 + 1 + 4 + 2 = 29.
constexpr size_t kGenCount = kCharCount + 2 + 5 * 8;  // five characters of 1 + 4 + 2 + 1
// Skips the count and a two-byte mask, to 65. Three generators of two bytes each then bring the
// cages to 71.
constexpr size_t kGenFirst = kGenCount + 3;
constexpr size_t kCageCount = kGenFirst + 3 * 2;
// A count and a one-byte mask come before the first cage, at 73. Two cages of four bytes bring the
// exits to 81 and the first exit to 83.
constexpr size_t kCageFirst = kCageCount + 2;
constexpr size_t kExitCount = kCageFirst + 2 * 4;
constexpr size_t kExitFirst = kExitCount + 2;

class MessagesRefuse : public ::testing::TestWithParam<Malformed> {};

TEST_P(MessagesRefuse, a_malformed_message_whole_with_its_reason) {
  Bytes bytes = GetParam().make();
  std::string error;
  EXPECT_FALSE(Decode(bytes, &error).has_value());
  EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

// Bits in the rows read from the lowest up. Mask 0x3f names a sixth character where the count says
// five, and 0x1e leaves out character 0. In the fields byte, 5 is position and status without yaw,
// and 0x0f adds a bit with no meaning. Flags of 2 keep the phase but drop the clock, which a whole
// snapshot must have.
INSTANTIATE_TEST_SUITE_P(
    Rules, MessagesRefuse,
    ::testing::Values(
        Malformed{"empty", [] { return Bytes{}; }, "cut short"},
        Malformed{"newer_version", [] { return WholeWith(0, {kProtocolVersion + 1}); },
                  "protocol version 2"},
        Malformed{"unknown_kind", [] { return WholeWith(1, {9}); }, "unknown message kind 9"},
        Malformed{"byte_left_over",
                  [] {
                    Bytes b = Encode(MakeDelta(Sample(), nullptr, 1));
                    b.push_back(0);
                    return b;
                  },
                  "1 bytes after"},
        Malformed{"longer_than_any_message", [] { return Bytes(kMaxMessageBytes + 1, 0); },
                  "over 1024"},
        Malformed{"no_inputs", [] { return InputWith(1, {}); }, "input count 0"},
        Malformed{"too_many_inputs",
                  [] {
                    // All 17 pairs are really present, so the limit refuses the message and not a
                    // short body.
                    return InputWith(1, std::vector<std::pair<int16_t, int16_t>>(17, {0, 0}));
                  },
                  "input count 17"},
        Malformed{"input_count_past_its_inputs",
                  [] {
                    return InputWith(1, {{0, 0}}, 2);
                  },
                  "cut short"},
        Malformed{"input_number_zero",
                  [] {
                    return InputWith(0, {{0, 0}});
                  },
                  "start at 1"},
        Malformed{"input_numbers_wrapping",
                  [] {
                    // The first input takes the largest number, so the second would wrap round to
                    // 0.
                    return InputWith(UINT32_MAX, {{0, 0}, {0, 0}});
                  },
                  "run past"},
        Malformed{"steering_too_short",
                  [] {
                    // About half the full length of 32767: neither still nor a unit direction.
                    return InputWith(1, {{16000, 0}});
                  },
                  "not a direction"},
        Malformed{"steering_too_long",
                  [] {
                    // Each part is in range, but together their length is about 1.41 times full
                    // scale.
                    return InputWith(1, {{32767, 32767}});
                  },
                  "not a direction"},
        Malformed{"steering_off_the_scale",
                  [] {
                    // The scale runs from -32767 to 32767, so -32768 lies just outside it.
                    return InputWith(1, {{INT16_MIN, 0}});
                  },
                  "out of range"},
        Malformed{"frame_zero",
                  [] {
                    return WholeWith(kFrame, {0, 0, 0, 0});
                  },
                  "out of order"},
        Malformed{"base_not_before_frame",
                  [] {
                    // Equal to Sample()'s own frame, 120; the base must be strictly earlier.
                    return WholeWith(kBase, {120, 0, 0, 0});
                  },
                  "out of order"},
        Malformed{"unknown_flag", [] { return WholeWith(kFlags, {7}); }, "unknown bits"},
        Malformed{"whole_without_clock", [] { return WholeWith(kFlags, {2}); },
                  "leaves out the clock"},
        Malformed{"unknown_phase", [] { return WholeWith(kPhase, {3}); }, "unknown phase 3"},
        Malformed{"six_characters",
                  [] {
                    // The mask names all six characters to agree with the count, leaving the count
                    // itself as the fault.
                    return WholeWith(kCharCount, {6, 0x3f});
                  },
                  "character count 6"},
        Malformed{"mask_names_a_missing_character", [] { return WholeWith(kCharMask, {0x3f}); },
                  "names a missing one"},
        Malformed{"whole_leaves_a_character_out", [] { return WholeWith(kCharMask, {0x1e}); },
                  "leaves out character"},
        Malformed{"whole_character_without_yaw", [] { return WholeWith(kFirstFields, {5}); },
                  "fields malformed"},
        Malformed{"unknown_field_bit", [] { return WholeWith(kFirstFields, {0x0f}); },
                  "fields malformed"},
        Malformed{"unknown_status", [] { return WholeWith(kFirstStatus, {4}); },
                  "unknown status 4"},
        Malformed{"generator_past_whole",
                  [] {
                    // Low byte first this is 0x2711, or 10001, just past a full generator. The
                    // cage row below writes the same value as a release time.
                    return WholeWith(kGenFirst, {0x11, 0x27});
                  },
                  "past whole"},
        Malformed{"seventeen_generators", [] { return WholeWith(kGenCount, {17}); },
                  "generator count 17"},
        Malformed{"cage_holding_nobody_known", [] { return WholeWith(kCageFirst + 1, {5}); },
                  "holds nobody known"},
        Malformed{"cage_past_its_stay",
                  [] {
                    return WholeWith(kCageFirst + 2, {0x11, 0x27});
                  },
                  "past its stay"},
        Malformed{"exit_half_open", [] { return WholeWith(kExitFirst, {2}); },
                  "neither open nor shut"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Messages, every_cut_of_a_valid_message_is_refused) {
  Snapshot base = Sample();
  Snapshot now = base;
  now.frame = 121;
  now.characters[2].x = 5;
  now.cages[1].release = 4100;
  InputBatch batch{.firstSeq = 3, .ackFrame = 0, .inputs = {SteerInput::FromDirection({0, 1})}};
  for (const Bytes& whole :
       {Encode(MakeDelta(base, nullptr, 0)), Encode(MakeDelta(now, &base, 0)), Encode(batch)}) {
    // Proves the uncut message valid first, so that the refusals below come from the cut and
    // nothing else.
    ASSERT_TRUE(Decode(whole).has_value());
    // Runs from no bytes at all to one byte short. A prefix that decoded would mean some count or
    // field was not checked against the bytes left.
    for (size_t n = 0; n < whole.size(); ++n) {
      EXPECT_FALSE(Decode(std::span(whole.data(), n)).has_value())
          << n << " of " << whole.size() << " bytes";
    }
  }
}

}  // namespace
}  // namespace fb::online

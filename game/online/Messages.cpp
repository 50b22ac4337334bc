/*
 * Turns steering batches and match snapshots into bytes and back, and computes and applies the
 * differences between snapshots. On the server's side MakeDelta compares two Snapshots and Encode
 * writes the result; on the client's side Decode checks the bytes and Apply rebuilds the full
 * Snapshot from the baseline it holds. Steering goes the other way, from SteerInput::FromDirection
 * through Encode and Decode to Direction. Nothing is kept between calls, so the caller holds the
 * baselines. Encoder and decoder must list the same fields in the same order, since the bytes
 * carry no field names.
 */
#include "game/online/Messages.h"

#include <cmath>

#include "engine/net/ByteCodec.h"

namespace fb::online {

using net::ByteReader;
using net::ByteWriter;

namespace {

// The scale is the same on both sides of zero, so -32768 is not a component any direction
// quantises to.
constexpr int16_t kSteerOne = 32767;
// A steering vector is a unit vector or zero; quantising moves its length by far less than this.
constexpr double kSteerSlack = 0.02;

// Bits of the presence bytes, one per optional field. Each "All" value is the union of its group:
// a bit outside it is refused as unknown, and a whole snapshot must equal it.
constexpr uint8_t kTopClock = 1, kTopPhase = 2, kTopAll = 3;
constexpr uint8_t kCharPosition = 1, kCharYaw = 2, kCharStatus = 4, kCharAll = 7;
constexpr uint8_t kCageOccupant = 1, kCageRelease = 2, kCageAll = 3;

// Returns false so that a decoder can refuse in one statement. A caller that passed no string just
// loses the reason.
bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

void Header(ByteWriter& w, MessageKind kind) {
  w.U8(kProtocolVersion);
  w.U8(static_cast<uint8_t>(kind));
}

// The lowest `count` bits: 5 gives 0x1f, 0 gives 0. Shifting a 32-bit value by 32 is undefined,
// hence the separate case.
uint32_t FullMask(int count) { return count >= 32 ? 0xffffffffu : (1u << count) - 1u; }

// Fills `out` as it goes, so after a false return it may be half written; Decode passes a local
// and drops it.
bool DecodeInput(ByteReader& r, InputBatch& out, std::string* error) {
  out.firstSeq = r.U32();
  out.ackFrame = r.U32();
  int count = r.U8();
  // One check covers the three reads above, and must come before their values are judged, or a
  // short message would be refused for the wrong reason.
  if (!r.Ok()) return Fail(error, "input message cut short");
  if (out.firstSeq == 0) return Fail(error, "input numbers start at 1");
  if (count < 1 || count > kMaxInputsPerBatch) {
    return Fail(error, "input count " + std::to_string(count) + " outside 1.." +
                           std::to_string(kMaxInputsPerBatch));
  }
  // The last input is numbered firstSeq + count - 1, which must fit in 32 bits. Written as a
  // subtraction so the test itself cannot wrap: with firstSeq 4294967295 a count of 1 passes and a
  // count of 2 is refused.
  if (out.firstSeq > UINT32_MAX - static_cast<uint32_t>(count - 1))
    return Fail(error, "input numbers run past the last");
  out.inputs.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    SteerInput& in = out.inputs[static_cast<size_t>(i)];
    in.x = r.I16();
    in.z = r.I16();
    if (!r.Ok()) return Fail(error, "input message cut short");
    // The length test below would let -32768 through, since 32768/32767 is well within the slack.
    if (in.x == INT16_MIN || in.z == INT16_MIN)
      return Fail(error, "input " + std::to_string(i) + " out of range");
    // The zero pair means the finger is up and has no length to test. For anything else the
    // squares are summed as doubles, because two of them can overflow a 32-bit int.
    if (in.x != 0 || in.z != 0) {
      double length = std::sqrt(double(in.x) * in.x + double(in.z) * in.z) / kSteerOne;
      if (std::abs(length - 1.0) > kSteerSlack)
        return Fail(error, "input " + std::to_string(i) + " is not a direction");
    }
  }
  return true;
}

// Reads a section's count and its changed-entities mask; the mask may name only entities that
// exist, and a whole snapshot names them all.
bool SectionHead(ByteReader& r, bool whole, int max, bool wideMask, const char* what,
                 uint8_t& count, uint32_t& mask, std::string* error) {
  // The mask is 16 bits wide for generators, of which there may be 16, and 8 bits for the other
  // sections. With a count of 3, mask 0b101 names entities 0 and 2, while 0b1001 names a fourth
  // and is refused.
  count = r.U8();
  mask = wideMask ? r.U16() : r.U8();
  if (!r.Ok()) return Fail(error, "snapshot cut short");
  if (count > max)
    return Fail(error, std::string(what) + " count " + std::to_string(count) + " over " +
                           std::to_string(max));
  if ((mask & ~FullMask(count)) != 0)
    return Fail(error, std::string(what) + " mask names a missing one");
  if (whole && mask != FullMask(count))
    return Fail(error, std::string("whole snapshot leaves out ") + what);
  return true;
}

// Values are range-checked as they are read, but a cut is looked for only at each section's head
// and at the end. As in DecodeInput, `out` is meaningful only after a true return.
bool DecodeSnapshot(ByteReader& r, SnapshotDelta& out, std::string* error) {
  out.frame = r.U32();
  out.baseFrame = r.U32();
  out.lastInputSeq = r.U32();
  uint8_t top = r.U8();
  if (!r.Ok()) return Fail(error, "snapshot cut short");
  if (out.frame == 0 || out.baseFrame >= out.frame)
    return Fail(error, "snapshot frames out of order");
  // Base frame 0 stands for "no baseline", so there is nothing to fill a gap from and every field
  // of every entity has to be present.
  bool whole = out.baseFrame == 0;
  if ((top & ~kTopAll) != 0) return Fail(error, "snapshot flags hold unknown bits");
  if (whole && top != kTopAll)
    return Fail(error, "whole snapshot leaves out the clock or the phase");
  if (top & kTopClock) out.clock = r.U32();
  if (top & kTopPhase) {
    uint8_t phase = r.U8();
    if (phase > static_cast<uint8_t>(MatchPhase::Ended))
      return Fail(error, "unknown phase " + std::to_string(phase));
    out.phase = static_cast<MatchPhase>(phase);
  }

  uint32_t mask = 0;
  if (!SectionHead(r, whole, kMaxCharacters, false, "character", out.characterCount, mask, error))
    return false;
  // Entries carry no index of their own: it is the position of the set bit, lowest first. Mask
  // 0b10010 means the next two entries belong to characters 1 and 4.
  for (int i = 0; i < out.characterCount; ++i) {
    if (!(mask & (1u << i))) continue;
    SnapshotDelta::Character c;
    c.index = static_cast<uint8_t>(i);
    uint8_t fields = r.U8();
    // An entry with no fields would say the same as a clear mask bit, giving one delta two
    // encodings.
    if (fields == 0 || (fields & ~kCharAll) != 0 || (whole && fields != kCharAll)) {
      return Fail(error, "character " + std::to_string(i) + " fields malformed");
    }
    if (fields & kCharPosition) {
      int16_t x = r.I16();
      int16_t z = r.I16();
      c.position = glm::i16vec2(x, z);
    }
    if (fields & kCharYaw) c.yaw = r.U16();
    if (fields & kCharStatus) {
      uint8_t s = r.U8();
      if (s > static_cast<uint8_t>(CharacterStatus::Escaped))
        return Fail(error, "unknown status " + std::to_string(s));
      c.status = static_cast<CharacterStatus>(s);
    }
    out.characters.push_back(c);
  }

  if (!SectionHead(r, whole, kMaxGenerators, true, "generator", out.generatorCount, mask, error))
    return false;
  for (int i = 0; i < out.generatorCount; ++i) {
    if (!(mask & (1u << i))) continue;
    uint16_t fraction = r.U16();
    if (fraction > kFractionOne)
      return Fail(error, "generator " + std::to_string(i) + " past whole");
    out.generators.emplace_back(static_cast<uint8_t>(i), fraction);
  }

  if (!SectionHead(r, whole, kMaxCages, false, "cage", out.cageCount, mask, error)) return false;
  for (int i = 0; i < out.cageCount; ++i) {
    if (!(mask & (1u << i))) continue;
    SnapshotDelta::Cage c;
    c.index = static_cast<uint8_t>(i);
    uint8_t fields = r.U8();
    if (fields == 0 || (fields & ~kCageAll) != 0 || (whole && fields != kCageAll)) {
      return Fail(error, "cage " + std::to_string(i) + " fields malformed");
    }
    if (fields & kCageOccupant) {
      uint8_t who = r.U8();
      // Needs the character section decoded first. With five characters, 0 to 4 and kNoOccupant
      // pass. Apply insists on the baseline having the same character count, so the index stays
      // valid there too.
      if (who != kNoOccupant && who >= out.characterCount)
        return Fail(error, "cage " + std::to_string(i) + " holds nobody known");
      c.occupant = who;
    }
    if (fields & kCageRelease) {
      uint16_t release = r.U16();
      if (release > kFractionOne)
        return Fail(error, "cage " + std::to_string(i) + " past its stay");
      c.release = release;
    }
    out.cages.push_back(c);
  }

  if (!SectionHead(r, whole, kMaxExits, false, "exit", out.exitCount, mask, error)) return false;
  for (int i = 0; i < out.exitCount; ++i) {
    if (!(mask & (1u << i))) continue;
    uint8_t open = r.U8();
    // Any other nonzero byte could also be read as open, and the state would no longer have a
    // single encoding.
    if (open > 1) return Fail(error, "exit " + std::to_string(i) + " neither open nor shut");
    out.exits.emplace_back(static_cast<uint8_t>(i), open);
  }
  // Catches a cut after the exits' head, which no later SectionHead would notice.
  if (!r.Ok()) return Fail(error, "snapshot cut short");
  return true;
}

// The mask keeps no order, but Encode writes the entries in list order. The lists must therefore
// ascend without duplicates, as MakeDelta and DecodeSnapshot build them: entries for 3 then 1
// would give mask 0b1010, and the reader would hand the first to 1.
template <class T, class Index>
uint32_t MaskOf(const std::vector<T>& list, Index index) {
  uint32_t mask = 0;
  for (const auto& item : list) mask |= 1u << index(item);
  return mask;
}

}  // namespace

// Only the direction survives, not the length of the drag: (3, 4) becomes 0.6 and 0.8, sent as
// 19660 and 26214, whose length is within 0.001% of kSteerOne.
SteerInput SteerInput::FromDirection(glm::vec2 direction) {
  float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
  // Written as a negated "greater than" so that a NaN length also yields the zero input instead of
  // reaching lround.
  if (!(length > 1e-5f)) return {};
  auto q = [&](float v) {
    return static_cast<int16_t>(std::lround(static_cast<double>(v / length) * kSteerOne));
  };
  return {q(direction.x), q(direction.y)};
}

// Normalising removes the rounding left by quantising. Zero is answered first, as it cannot be
// normalised.
glm::vec2 SteerInput::Direction() const {
  if (x == 0 && z == 0) return glm::vec2(0.0f);
  return glm::normalize(glm::vec2(static_cast<float>(x), static_cast<float>(z)));
}

// Expects 1 to kMaxInputsPerBatch inputs: the count goes into a single byte, and Decode refuses a
// batch outside that range. A full batch takes 75 bytes.
std::vector<uint8_t> Encode(const InputBatch& batch) {
  ByteWriter w;
  Header(w, MessageKind::Input);
  w.U32(batch.firstSeq);
  w.U32(batch.ackFrame);
  w.U8(static_cast<uint8_t>(batch.inputs.size()));
  for (const SteerInput& in : batch.inputs) {
    w.I16(in.x);
    w.I16(in.z);
  }
  return w.Take();
}

// The presence bits come from which optionals are set, so they always agree with the fields that
// follow. A delta in which nothing changed still takes 24 bytes for its frames, counts and empty
// masks; the largest whole snapshot takes 141.
std::vector<uint8_t> Encode(const SnapshotDelta& d) {
  ByteWriter w;
  Header(w, MessageKind::Snapshot);
  w.U32(d.frame);
  w.U32(d.baseFrame);
  w.U32(d.lastInputSeq);
  w.U8(static_cast<uint8_t>((d.clock ? kTopClock : 0) | (d.phase ? kTopPhase : 0)));
  if (d.clock) w.U32(*d.clock);
  if (d.phase) w.U8(static_cast<uint8_t>(*d.phase));

  w.U8(d.characterCount);
  w.U8(static_cast<uint8_t>(MaskOf(d.characters, [](const auto& c) { return c.index; })));
  for (const auto& c : d.characters) {
    w.U8(static_cast<uint8_t>((c.position ? kCharPosition : 0) | (c.yaw ? kCharYaw : 0) |
                              (c.status ? kCharStatus : 0)));
    if (c.position) {
      w.I16(c.position->x);
      w.I16(c.position->y);
    }
    if (c.yaw) w.U16(*c.yaw);
    if (c.status) w.U8(static_cast<uint8_t>(*c.status));
  }
  w.U8(d.generatorCount);
  w.U16(static_cast<uint16_t>(MaskOf(d.generators, [](const auto& g) { return g.first; })));
  for (const auto& g : d.generators) w.U16(g.second);
  w.U8(d.cageCount);
  w.U8(static_cast<uint8_t>(MaskOf(d.cages, [](const auto& c) { return c.index; })));
  for (const auto& c : d.cages) {
    w.U8(static_cast<uint8_t>((c.occupant ? kCageOccupant : 0) | (c.release ? kCageRelease : 0)));
    if (c.occupant) w.U8(*c.occupant);
    if (c.release) w.U16(*c.release);
  }
  w.U8(d.exitCount);
  w.U8(static_cast<uint8_t>(MaskOf(d.exits, [](const auto& e) { return e.first; })));
  for (const auto& e : d.exits) w.U8(e.second);
  return w.Take();
}

// The version is judged before the kind, because another version may number its kinds differently.
std::optional<Message> Decode(std::span<const uint8_t> bytes, std::string* error) {
  if (bytes.size() > kMaxMessageBytes) {
    Fail(error, "message of " + std::to_string(bytes.size()) + " bytes over " +
                    std::to_string(kMaxMessageBytes));
    return std::nullopt;
  }
  ByteReader r(bytes);
  uint8_t version = r.U8();
  uint8_t kind = r.U8();
  if (!r.Ok()) {
    Fail(error, "message cut short");
    return std::nullopt;
  }
  if (version != kProtocolVersion) {
    Fail(error, "protocol version " + std::to_string(version) + ", this build speaks " +
                    std::to_string(kProtocolVersion));
    return std::nullopt;
  }
  std::optional<Message> out;
  if (kind == static_cast<uint8_t>(MessageKind::Input)) {
    InputBatch batch;
    if (DecodeInput(r, batch, error)) out = std::move(batch);
  } else if (kind == static_cast<uint8_t>(MessageKind::Snapshot)) {
    SnapshotDelta delta;
    if (DecodeSnapshot(r, delta, error)) out = std::move(delta);
  } else {
    Fail(error, "unknown message kind " + std::to_string(kind));
    return std::nullopt;
  }
  // Runs only when the body decoded, so the reason for an earlier refusal is not overwritten.
  if (out && !r.Finished()) {
    Fail(error, std::to_string(r.Left()) + " bytes after the message");
    return std::nullopt;
  }
  return out;
}

// Frame, input number and counts are filled in even when nothing changed, so the client still
// learns how far its inputs have been applied.
SnapshotDelta MakeDelta(const Snapshot& now, const Snapshot* base, uint32_t lastInputSeq) {
  SnapshotDelta d;
  d.frame = now.frame;
  d.baseFrame = base ? base->frame : 0;
  d.lastInputSeq = lastInputSeq;
  d.characterCount = static_cast<uint8_t>(now.characters.size());
  d.generatorCount = static_cast<uint8_t>(now.generators.size());
  d.cageCount = static_cast<uint8_t>(now.cages.size());
  d.exitCount = static_cast<uint8_t>(now.exits.size());
  // A baseline of another shape cannot carry a delta: send everything.
  if (base && (base->characters.size() != now.characters.size() ||
               base->generators.size() != now.generators.size() ||
               base->cages.size() != now.cages.size() || base->exits.size() != now.exits.size())) {
    // With the pointer cleared, every comparison below counts as changed. baseFrame has to go to 0
    // along with it, or Apply would take this for a delta and refuse it for its shape.
    base = nullptr;
    d.baseFrame = 0;
  }
  if (!base || base->clock != now.clock) d.clock = now.clock;
  if (!base || base->phase != now.phase) d.phase = now.phase;
  for (size_t i = 0; i < now.characters.size(); ++i) {
    const CharacterState& c = now.characters[i];
    // Indexing the baseline by `i` relies on the equal sizes checked above.
    const CharacterState* b = base ? &base->characters[i] : nullptr;
    SnapshotDelta::Character out;
    out.index = static_cast<uint8_t>(i);
    // x and z share one presence bit, so a move along one axis sends both.
    if (!b || b->x != c.x || b->z != c.z) out.position = glm::i16vec2(c.x, c.z);
    if (!b || b->yaw != c.yaw) out.yaw = c.yaw;
    if (!b || b->status != c.status) out.status = c.status;
    // An unchanged character must be left out altogether, since the decoder refuses an entry with
    // no fields. The cages below follow the same rule.
    if (out.position || out.yaw || out.status) d.characters.push_back(out);
  }
  for (size_t i = 0; i < now.generators.size(); ++i) {
    if (!base || base->generators[i] != now.generators[i])
      d.generators.emplace_back(static_cast<uint8_t>(i), now.generators[i]);
  }
  for (size_t i = 0; i < now.cages.size(); ++i) {
    const CageState& c = now.cages[i];
    const CageState* b = base ? &base->cages[i] : nullptr;
    SnapshotDelta::Cage out;
    out.index = static_cast<uint8_t>(i);
    if (!b || b->occupant != c.occupant) out.occupant = c.occupant;
    if (!b || b->release != c.release) out.release = c.release;
    if (out.occupant || out.release) d.cages.push_back(out);
  }
  for (size_t i = 0; i < now.exits.size(); ++i) {
    if (!base || base->exits[i] != now.exits[i])
      d.exits.emplace_back(static_cast<uint8_t>(i), now.exits[i]);
  }
  return d;
}

// Works on a copy, so a refusal leaves `base` as it was. For a whole snapshot `base` is ignored
// and may be null. lastInputSeq has no place in a Snapshot; the caller takes it from the delta.
std::optional<Snapshot> Apply(const Snapshot* base, const SnapshotDelta& d, std::string* error) {
  Snapshot s;
  if (d.baseFrame != 0) {
    // The frame must match exactly: fields the delta omits are taken from the baseline, and
    // another frame would supply stale values unnoticed.
    if (!base || base->frame != d.baseFrame) {
      Fail(error, "delta against frame " + std::to_string(d.baseFrame) + ", which is not held");
      return std::nullopt;
    }
    if (base->characters.size() != d.characterCount ||
        base->generators.size() != d.generatorCount || base->cages.size() != d.cageCount ||
        base->exits.size() != d.exitCount) {
      Fail(error, "delta of another shape than its baseline");
      return std::nullopt;
    }
    s = *base;
  } else {
    // A whole snapshot decoded strictly has every field; one built by hand might not.
    if (!d.clock || !d.phase || d.characters.size() != d.characterCount ||
        d.generators.size() != d.generatorCount || d.cages.size() != d.cageCount ||
        d.exits.size() != d.exitCount) {
      Fail(error, "whole snapshot with fields missing");
      return std::nullopt;
    }
    s.characters.resize(d.characterCount);
    s.generators.resize(d.generatorCount);
    s.cages.resize(d.cageCount);
    s.exits.resize(d.exitCount);
  }
  // Must follow the copy above, which brought the baseline's frame number with it.
  s.frame = d.frame;
  if (d.clock) s.clock = *d.clock;
  if (d.phase) s.phase = *d.phase;
  for (const auto& c : d.characters) {
    // Decoded deltas cannot fail this, as their indices come from mask bits below the count; it
    // guards against deltas built by hand, and so do the index checks below.
    if (c.index >= s.characters.size()) {
      Fail(error, "character " + std::to_string(c.index) + " missing");
      return std::nullopt;
    }
    CharacterState& to = s.characters[c.index];
    if (c.position) {
      to.x = c.position->x;
      to.z = c.position->y;
    }
    // A field that is not set keeps the baseline's value: a delta with only yaw turns the
    // character where it stands.
    if (c.yaw) to.yaw = *c.yaw;
    if (c.status) to.status = *c.status;
  }
  for (const auto& [i, fraction] : d.generators) {
    if (i >= s.generators.size()) {
      Fail(error, "generator " + std::to_string(i) + " missing");
      return std::nullopt;
    }
    s.generators[i] = fraction;
  }
  for (const auto& c : d.cages) {
    if (c.index >= s.cages.size()) {
      Fail(error, "cage " + std::to_string(c.index) + " missing");
      return std::nullopt;
    }
    if (c.occupant) s.cages[c.index].occupant = *c.occupant;
    if (c.release) s.cages[c.index].release = *c.release;
  }
  for (const auto& [i, open] : d.exits) {
    if (i >= s.exits.size()) {
      Fail(error, "exit " + std::to_string(i) + " missing");
      return std::nullopt;
    }
    s.exits[i] = open;
  }
  return s;
}

}  // namespace fb::online

#pragma once
// What an online match says on the wire: a client's steering inputs, numbered, and the server's
// snapshots of the match, each a delta against one the client has acknowledged.
//
// Every message opens with the protocol version and its kind. Decoding is strict: a message of an
// unknown version or kind, with a count or a value out of range, a bit no field uses, a delta
// naming nothing that changed where it must, or bytes left over, is refused whole with a reason;
// a refused message changes nothing. Each message has exactly one encoding, so that
// Encode(Decode(bytes)) gives the same bytes back (the fuzz target holds the decoder to that).
//
// Units on the wire: positions in centimetres (int16, so +-327 m), headings in 1/65536 of a turn,
// steering components in 1/32767, fractions in 1/10000, the clock in centiseconds.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <glm/glm.hpp>

namespace fb::online {

constexpr uint8_t kProtocolVersion = 1;
constexpr size_t kMaxMessageBytes = 1024;  // nothing valid is longer; the socket drops longer ones
constexpr int kMaxInputsPerBatch = 16;
constexpr int kMaxCharacters = 5;  // one maniac, four kids
constexpr int kMaxGenerators = 16;
constexpr int kMaxCages = 8;
constexpr int kMaxExits = 8;
constexpr uint16_t kFractionOne = 10000;
constexpr uint8_t kNoOccupant = 0xff;

enum class MessageKind : uint8_t { Input = 1, Snapshot = 2 };

// One fixed step's steering: the unit direction of the drag on the ground (x, z), or zero while
// the finger is up, exactly what the player's drag hands the character.
struct SteerInput {
  int16_t x = 0;  // [-32767, 32767]
  int16_t z = 0;
  bool operator==(const SteerInput&) const = default;
  static SteerInput FromDirection(glm::vec2 direction);  // quantised; a zero vector stays zero
  glm::vec2 Direction() const;
};

// A run of consecutive inputs, the first numbered firstSeq; ackFrame is the newest snapshot
// frame the client holds (0: none), the baseline for the server's next delta.
struct InputBatch {
  uint32_t firstSeq = 0;
  uint32_t ackFrame = 0;
  std::vector<SteerInput> inputs;  // [1, kMaxInputsPerBatch]
  bool operator==(const InputBatch&) const = default;
};

enum class CharacterStatus : uint8_t { Free = 0, Caught = 1, Caged = 2, Escaped = 3 };
enum class MatchPhase : uint8_t { Starting = 0, Playing = 1, Ended = 2 };

struct CharacterState {
  int16_t x = 0;  // centimetres
  int16_t z = 0;
  uint16_t yaw = 0;  // 1/65536 turn
  CharacterStatus status = CharacterStatus::Free;
  bool operator==(const CharacterState&) const = default;
};

struct CageState {
  uint8_t occupant = kNoOccupant;  // a character's index, or kNoOccupant
  uint16_t release = 0;            // fraction of the stay served, [0, kFractionOne]
  bool operator==(const CageState&) const = default;
};

// The whole visible state of a match at one server frame.
struct Snapshot {
  uint32_t frame = 0;  // [1, ...]: frame 0 is "no snapshot"
  uint32_t clock = 0;  // centiseconds of match time
  MatchPhase phase = MatchPhase::Starting;
  std::vector<CharacterState> characters;  // [0, kMaxCharacters]
  std::vector<uint16_t> generators;        // repair fraction each, [0, kFractionOne]
  std::vector<CageState> cages;
  std::vector<uint8_t> exits;  // 1 open, 0 shut
  bool operator==(const Snapshot&) const = default;
};

// A snapshot as sent: against baseFrame (0 for a whole snapshot), only what changed. Counts are
// always sent, so a delta on a baseline of another shape is caught when applied.
struct SnapshotDelta {
  uint32_t frame = 0;
  uint32_t baseFrame = 0;     // < frame
  uint32_t lastInputSeq = 0;  // the newest of this client's inputs the server has applied
  std::optional<uint32_t> clock;
  std::optional<MatchPhase> phase;
  struct Character {
    uint8_t index = 0;
    std::optional<glm::i16vec2> position;
    std::optional<uint16_t> yaw;
    std::optional<CharacterStatus> status;
    bool operator==(const Character&) const = default;
  };
  struct Cage {
    uint8_t index = 0;
    std::optional<uint8_t> occupant;
    std::optional<uint16_t> release;
    bool operator==(const Cage&) const = default;
  };
  uint8_t characterCount = 0, generatorCount = 0, cageCount = 0, exitCount = 0;
  std::vector<Character> characters;                     // ascending index, each changing something
  std::vector<std::pair<uint8_t, uint16_t>> generators;  // (index, fraction), ascending index
  std::vector<Cage> cages;
  std::vector<std::pair<uint8_t, uint8_t>> exits;  // (index, open)
  bool operator==(const SnapshotDelta&) const = default;
};

using Message = std::variant<InputBatch, SnapshotDelta>;

std::vector<uint8_t> Encode(const InputBatch& batch);
std::vector<uint8_t> Encode(const SnapshotDelta& delta);
// Decodes one message, or returns nothing with the reason in *error (numbers only: nothing of
// the message's own text is quoted back).
std::optional<Message> Decode(std::span<const uint8_t> bytes, std::string* error = nullptr);

// What changed from `base` (nullptr: everything) to `now`, for a client whose newest applied
// input is lastInputSeq. `base` must be an earlier frame.
SnapshotDelta MakeDelta(const Snapshot& now, const Snapshot* base, uint32_t lastInputSeq);
// `base` with `delta` applied; nothing (and the reason) when the delta is not against `base`:
// another frame, other counts, or a whole snapshot's field missing.
std::optional<Snapshot> Apply(const Snapshot* base, const SnapshotDelta& delta,
                              std::string* error = nullptr);

}  // namespace fb::online

#pragma once
// What the lobby says on the wire: a player makes or joins a room, picks a seat, says ready, the
// host picks the computer players' difficulty and starts; the server answers with the room's
// state, the match's start and end, and errors.
//
// The same envelope and the same strictness as the match's messages (Messages.h): every message
// opens with kProtocolVersion and its kind, lobby kinds from 16 up, so one socket carries both
// and a reader tells them apart by the second byte (IsLobbyMessage). A message of an unknown
// kind, a value out of range, a bit no field uses or bytes left over is refused whole with a
// reason that quotes none of its bytes; every message has exactly one encoding, so that
// Encode(Decode(bytes)) gives the same bytes back.
//
// How a room goes, as `fusebox serve` plays it (app/server):
//   client                                  server
//   CreateRoom{seat, startAt, difficulty} -> Welcome{code, player, seat, token}, RoomState
//   JoinRoom{code, token?, seat}       ->   Welcome to the joiner, RoomState to everyone
//   TakeSeat / SetReady / SetDifficulty ->  RoomState to everyone, or an ErrorMessage to the sender
//   StartMatch (the host)              ->   MatchStart to each player, RoomState (Playing), then
//                                           a SnapshotDelta (Messages.h) at 20 Hz or more
//   InputBatch (Messages.h)            ->   taken into the sender's seat's InputQueue
//                                      <-   MatchEnd to each player; the room is back in its
//                                           lobby, nobody ready (RoomState)
// Everyone joins seated (the seat asked for when free, else the first free one); a room holds at
// most kRoomSeats people. A match starts when the host asks and every present player (the host
// included: its StartMatch counts as ready) is ready, or by itself once startAt people are
// present and all ready. A refusal (seat taken, not the host, ...) is an ErrorMessage and changes
// nothing; a message that does not decode, or one the server never takes from a client (a
// snapshot, a Welcome), is ErrorMessage{Malformed} and the connection is dropped.
// A room's code names it to people (kRoomCodeLength characters of Crockford's base32, read aloud
// or typed on a phone); the rejoin token names one player to the server. A player who drops out
// is replaced by a computer player at once; joining again with the code and its token within a
// minute gives it its seat back (in a running match: Welcome, RoomState, MatchStart again, then
// whole snapshots; its input numbers start again at 1). A code the server does not hold but
// knows on another server is answered with RoomElsewhere.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "game/online/Messages.h"

namespace fb::online {

// The seats of a room, one per character: 0 the maniac, 1 to 4 the kids (as Seats.h numbers them).
constexpr int kRoomSeats = kMaxCharacters;
constexpr int kRoomCodeLength = 10;  // 50 bits: ten characters of 32
constexpr int kRejoinTokenBytes = 16;
constexpr uint8_t kAnySeat = 0xff;  // "any free seat" in a request, "none" in an answer
constexpr uint8_t kNoPlayer = 0;    // a seat nobody holds: a computer player
constexpr size_t kMaxSceneName = 32;
constexpr size_t kMaxUrlLength = 256;
constexpr uint32_t kMinStepMicros = 1000, kMaxStepMicros = 1000000;

// Crockford's base32 without the letters read as digits (I, L, O, U): what a code is made of.
inline constexpr std::string_view kRoomCodeAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

using RoomCode = std::array<char, kRoomCodeLength>;  // canonical: upper case, of the alphabet
using RejoinToken = std::array<uint8_t, kRejoinTokenBytes>;

// A code as a person typed it: case ignored, dashes and spaces skipped, O read as 0 and I or L
// as 1. Nothing unless exactly kRoomCodeLength characters of the alphabet are left.
std::optional<RoomCode> ParseRoomCode(std::string_view typed);
std::string ToString(const RoomCode& code);

enum class LobbyKind : uint8_t {
  // client -> server
  CreateRoom = 16,
  JoinRoom = 17,
  TakeSeat = 18,
  SetReady = 19,
  SetDifficulty = 20,
  StartMatch = 21,
  LeaveRoom = 22,
  // server -> client
  Welcome = 32,
  RoomState = 33,
  MatchStart = 34,
  MatchEnd = 35,
  Error = 36,
  RoomElsewhere = 37,
};

enum class Difficulty : uint8_t { Easy = 0, Normal = 1, Hard = 2 };
const char* ToText(Difficulty d);  // "easy", "normal", "hard": the words of --difficulty
std::optional<Difficulty> DifficultyFromText(std::string_view word);

// Makes a room and seats its maker there as the host. seat: [0, kRoomSeats) or kAnySeat. startAt:
// 0, or [1, kRoomSeats]: the server starts the match by itself once that many people sit in the
// room and all of them are ready (a room for a known party needs no host to press start).
struct CreateRoom {
  uint8_t seat = kAnySeat;
  uint8_t startAt = 0;
  Difficulty difficulty = Difficulty::Normal;
  bool operator==(const CreateRoom&) const = default;
};

// Joins the room of `code`, in `seat` (or any free one). With the token of an earlier stay in
// this room, held for the player since it dropped out, the player gets its own seat back
// (`seat` is then ignored). A wrong code costs the connection and its address one join from a
// small budget (Rooms.h).
struct JoinRoom {
  RoomCode code{};
  std::optional<RejoinToken> token;
  uint8_t seat = kAnySeat;
  bool operator==(const JoinRoom&) const = default;
};

struct TakeSeat {
  uint8_t seat = 0;  // [0, kRoomSeats), free
  bool operator==(const TakeSeat&) const = default;
};

struct SetReady {
  bool ready = true;
  bool operator==(const SetReady&) const = default;
};

struct SetDifficulty {  // the host only
  Difficulty difficulty = Difficulty::Normal;
  bool operator==(const SetDifficulty&) const = default;
};

struct StartMatch {  // the host only, in the lobby
  bool operator==(const StartMatch&) const = default;
};

struct LeaveRoom {  // gives the seat up for good: no rejoin
  bool operator==(const LeaveRoom&) const = default;
};

// To a player that made or joined a room: its code, the player's number in the room (1, 2, ...;
// what RoomState names seat holders by), its seat, and the token that takes the seat back.
struct Welcome {
  RoomCode code{};
  uint8_t player = 1;  // [1, 255]
  uint8_t seat = 0;    // [0, kRoomSeats)
  RejoinToken token{};
  bool operator==(const Welcome&) const = default;
};

enum class RoomPhase : uint8_t { Lobby = 0, Playing = 1 };

struct SeatState {
  uint8_t player = kNoPlayer;  // who holds it; kNoPlayer: a computer player
  bool ready = false;          // only with a player
  bool away = false;           // its player dropped out and may come back (a computer plays it)
  bool operator==(const SeatState&) const = default;
};

// The whole room, sent to everyone in it after every change.
struct RoomState {
  RoomPhase phase = RoomPhase::Lobby;
  uint8_t host = kNoPlayer;  // the player who picks the difficulty and starts
  Difficulty difficulty = Difficulty::Normal;
  uint8_t startAt = 0;
  std::array<SeatState, kRoomSeats> seats{};
  bool operator==(const RoomState&) const = default;
};

// The match begins: what a client needs to run the same match beside the server's (its mirror).
struct MatchStart {
  uint32_t seed = 0;
  std::string scene = "Game2";  // [1, kMaxSceneName] letters, digits, '_' and '-'
  uint8_t seat = 0;             // the receiver's
  uint32_t stepMicros = 16667;  // one frame of the match, [kMinStepMicros, kMaxStepMicros]
  Difficulty difficulty = Difficulty::Normal;
  std::array<bool, kRoomSeats> human{};
  bool operator==(const MatchStart&) const = default;
};

enum class SeatOutcome : uint8_t { Unfinished = 0, Won = 1, Lost = 2 };

// One seat's end of the match, as `fusebox run` prints it for a player on that side.
struct SeatResult {
  SeatOutcome outcome = SeatOutcome::Unfinished;
  int32_t maniacScore = 0, kidsScore = 0, reward = 0;
  uint32_t matchCentis = 0;  // the match clock, centiseconds
  bool operator==(const SeatResult&) const = default;
};

// The match is over: every seat's result (the winners are the seats that won) and the
// receiver's seat. The room goes back to its lobby, everyone not ready.
struct MatchEnd {
  uint8_t seat = 0;
  std::array<SeatResult, kRoomSeats> results{};
  bool operator==(const MatchEnd&) const = default;
};

enum class LobbyError : uint8_t {
  Malformed = 1,      // the message did not decode; the connection is dropped after it
  NoSuchRoom = 2,     // no room has that code (or the token is not one of its players')
  RoomFull = 3,       // every seat holds a person
  SeatTaken = 4,      // someone else holds that seat
  NotInRoom = 5,      // a room message before joining one
  AlreadyInRoom = 6,  // create or join while in a room
  NotHost = 7,        // only the host sets the difficulty and starts
  MatchRunning = 8,   // a lobby change while the match runs
  NoMatch = 9,        // input with no match running
  TooManyJoins = 10,  // the join budget is spent; wait
  ServerFull = 11,    // no more rooms on this server
  RoomEnded = 12,     // the room's match stopped on the server (its worker failed)
  NotReady = 13,      // start while a seated player is not ready
};
const char* ToText(LobbyError e);

struct ErrorMessage {
  LobbyError error = LobbyError::Malformed;
  bool operator==(const ErrorMessage&) const = default;
};

// The room lives on another server of the same game; the client connects there and joins again.
struct RoomElsewhere {
  std::string url;  // [1, kMaxUrlLength] printable ASCII, no spaces ("ws://host:port/rooms")
  bool operator==(const RoomElsewhere&) const = default;
};

using LobbyMessage =
    std::variant<CreateRoom, JoinRoom, TakeSeat, SetReady, SetDifficulty, StartMatch, LeaveRoom,
                 Welcome, RoomState, MatchStart, MatchEnd, ErrorMessage, RoomElsewhere>;

std::vector<uint8_t> Encode(const LobbyMessage& message);
// Decodes one lobby message, or nothing with the reason in *error (no text of the message).
std::optional<LobbyMessage> DecodeLobby(std::span<const uint8_t> bytes,
                                        std::string* error = nullptr);
// Whether the bytes carry a lobby message's kind (of this version); they may still not decode.
bool IsLobbyMessage(std::span<const uint8_t> bytes);

// The seats that won, for the result's line.
std::vector<int> Winners(const MatchEnd& end);

}  // namespace fb::online

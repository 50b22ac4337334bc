#include "game/online/Lobby.h"

#include <algorithm>
#include <cctype>

#include "engine/net/ByteCodec.h"

namespace fb::online {

using net::ByteReader;
using net::ByteWriter;

namespace {

constexpr uint8_t kSeatReady = 1, kSeatAway = 2, kSeatAll = 3;
constexpr uint8_t kJoinHasToken = 1;

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

bool SceneNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

bool UrlChar(char c) { return c > 0x20 && c < 0x7f; }

void Text(ByteWriter& w, const std::string& s) {
  w.U8(static_cast<uint8_t>(s.size()));
  for (char c : s) w.U8(static_cast<uint8_t>(c));
}

// A length-prefixed ASCII text of [1, max] characters, each passing `ok`.
bool ReadText(ByteReader& r, size_t max, bool (*ok)(char), const char* what, std::string& out,
              std::string* error) {
  size_t n = r.U8();
  if (!r.Ok()) return Fail(error, std::string(what) + " cut short");
  if (n == 0 || n > max)
    return Fail(error, std::string(what) + " of " + std::to_string(n) + " characters outside 1.." +
                           std::to_string(max));
  out.clear();
  for (size_t i = 0; i < n; ++i) {
    char c = static_cast<char>(r.U8());
    if (!r.Ok()) return Fail(error, std::string(what) + " cut short");
    if (!ok(c)) return Fail(error, std::string(what) + " holds a character it may not");
    out += c;
  }
  return true;
}

bool ReadSeat(ByteReader& r, bool anyAllowed, uint8_t& seat, std::string* error) {
  seat = r.U8();
  if (!r.Ok()) return Fail(error, "message cut short");
  if (seat < kRoomSeats || (anyAllowed && seat == kAnySeat)) return true;
  return Fail(error,
              "seat " + std::to_string(seat) + " outside 0.." + std::to_string(kRoomSeats - 1));
}

bool ReadDifficulty(ByteReader& r, Difficulty& d, std::string* error) {
  uint8_t v = r.U8();
  if (!r.Ok()) return Fail(error, "message cut short");
  if (v > static_cast<uint8_t>(Difficulty::Hard))
    return Fail(error, "unknown difficulty " + std::to_string(v));
  d = static_cast<Difficulty>(v);
  return true;
}

bool ReadBool(ByteReader& r, bool& b, const char* what, std::string* error) {
  uint8_t v = r.U8();
  if (!r.Ok()) return Fail(error, "message cut short");
  if (v > 1) return Fail(error, std::string(what) + " neither 0 nor 1");
  b = v == 1;
  return true;
}

bool ReadCode(ByteReader& r, RoomCode& code, std::string* error) {
  for (char& c : code) {
    c = static_cast<char>(r.U8());
    if (!r.Ok()) return Fail(error, "room code cut short");
    if (kRoomCodeAlphabet.find(c) == std::string_view::npos || c == 0)
      return Fail(error, "room code holds a character it may not");
  }
  return true;
}

void WriteCode(ByteWriter& w, const RoomCode& code) {
  for (char c : code) w.U8(static_cast<uint8_t>(c));
}

template <size_t N>
void ReadBytes(ByteReader& r, std::array<uint8_t, N>& out) {
  for (uint8_t& b : out) b = r.U8();
}

void WriteResult(ByteWriter& w, const SeatResult& s) {
  w.U8(static_cast<uint8_t>(s.outcome));
  w.U32(static_cast<uint32_t>(s.maniacScore));
  w.U32(static_cast<uint32_t>(s.kidsScore));
  w.U32(static_cast<uint32_t>(s.reward));
  w.U32(s.matchCentis);
}

bool ReadResult(ByteReader& r, SeatResult& s, std::string* error) {
  uint8_t outcome = r.U8();
  s.maniacScore = static_cast<int32_t>(r.U32());
  s.kidsScore = static_cast<int32_t>(r.U32());
  s.reward = static_cast<int32_t>(r.U32());
  s.matchCentis = r.U32();
  if (!r.Ok()) return Fail(error, "match end cut short");
  if (outcome > static_cast<uint8_t>(SeatOutcome::Lost))
    return Fail(error, "unknown outcome " + std::to_string(outcome));
  s.outcome = static_cast<SeatOutcome>(outcome);
  return true;
}

struct Writer {
  ByteWriter& w;
  void Kind(LobbyKind k) {
    w.U8(kProtocolVersion);
    w.U8(static_cast<uint8_t>(k));
  }
  void operator()(const CreateRoom& m) {
    Kind(LobbyKind::CreateRoom);
    w.U8(m.seat);
    w.U8(m.startAt);
    w.U8(static_cast<uint8_t>(m.difficulty));
  }
  void operator()(const JoinRoom& m) {
    Kind(LobbyKind::JoinRoom);
    WriteCode(w, m.code);
    w.U8(m.seat);
    w.U8(m.token ? kJoinHasToken : 0);
    if (m.token)
      for (uint8_t b : *m.token) w.U8(b);
  }
  void operator()(const TakeSeat& m) {
    Kind(LobbyKind::TakeSeat);
    w.U8(m.seat);
  }
  void operator()(const SetReady& m) {
    Kind(LobbyKind::SetReady);
    w.U8(m.ready ? 1 : 0);
  }
  void operator()(const SetDifficulty& m) {
    Kind(LobbyKind::SetDifficulty);
    w.U8(static_cast<uint8_t>(m.difficulty));
  }
  void operator()(const StartMatch&) { Kind(LobbyKind::StartMatch); }
  void operator()(const LeaveRoom&) { Kind(LobbyKind::LeaveRoom); }
  void operator()(const Welcome& m) {
    Kind(LobbyKind::Welcome);
    WriteCode(w, m.code);
    w.U8(m.player);
    w.U8(m.seat);
    for (uint8_t b : m.token) w.U8(b);
  }
  void operator()(const RoomState& m) {
    Kind(LobbyKind::RoomState);
    w.U8(static_cast<uint8_t>(m.phase));
    w.U8(m.host);
    w.U8(static_cast<uint8_t>(m.difficulty));
    w.U8(m.startAt);
    for (const SeatState& s : m.seats) {
      w.U8(s.player);
      w.U8(static_cast<uint8_t>((s.ready ? kSeatReady : 0) | (s.away ? kSeatAway : 0)));
    }
  }
  void operator()(const MatchStart& m) {
    Kind(LobbyKind::MatchStart);
    w.U32(m.seed);
    Text(w, m.scene);
    w.U8(m.seat);
    w.U32(m.stepMicros);
    w.U8(static_cast<uint8_t>(m.difficulty));
    uint8_t mask = 0;
    for (int i = 0; i < kRoomSeats; ++i)
      if (m.human[static_cast<size_t>(i)]) mask |= static_cast<uint8_t>(1u << i);
    w.U8(mask);
  }
  void operator()(const MatchEnd& m) {
    Kind(LobbyKind::MatchEnd);
    w.U8(m.seat);
    for (const SeatResult& s : m.results) WriteResult(w, s);
  }
  void operator()(const ErrorMessage& m) {
    Kind(LobbyKind::Error);
    w.U8(static_cast<uint8_t>(m.error));
  }
  void operator()(const RoomElsewhere& m) {
    Kind(LobbyKind::RoomElsewhere);
    Text(w, m.url);
  }
};

bool DecodeBody(LobbyKind kind, ByteReader& r, LobbyMessage& out, std::string* error) {
  switch (kind) {
    case LobbyKind::CreateRoom: {
      CreateRoom m;
      if (!ReadSeat(r, true, m.seat, error)) return false;
      m.startAt = r.U8();
      if (!r.Ok()) return Fail(error, "message cut short");
      if (m.startAt > kRoomSeats)
        return Fail(error, "start-at count " + std::to_string(m.startAt) + " over the seats");
      if (!ReadDifficulty(r, m.difficulty, error)) return false;
      out = m;
      return true;
    }
    case LobbyKind::JoinRoom: {
      JoinRoom m;
      if (!ReadCode(r, m.code, error) || !ReadSeat(r, true, m.seat, error)) return false;
      uint8_t flags = r.U8();
      if (!r.Ok()) return Fail(error, "message cut short");
      if ((flags & ~kJoinHasToken) != 0) return Fail(error, "join flags hold unknown bits");
      if (flags & kJoinHasToken) {
        RejoinToken t;
        ReadBytes(r, t);
        m.token = t;
      }
      out = m;
      return true;
    }
    case LobbyKind::TakeSeat: {
      TakeSeat m;
      if (!ReadSeat(r, false, m.seat, error)) return false;
      out = m;
      return true;
    }
    case LobbyKind::SetReady: {
      SetReady m;
      if (!ReadBool(r, m.ready, "ready", error)) return false;
      out = m;
      return true;
    }
    case LobbyKind::SetDifficulty: {
      SetDifficulty m;
      if (!ReadDifficulty(r, m.difficulty, error)) return false;
      out = m;
      return true;
    }
    case LobbyKind::StartMatch: out = StartMatch{}; return true;
    case LobbyKind::LeaveRoom: out = LeaveRoom{}; return true;
    case LobbyKind::Welcome: {
      Welcome m;
      if (!ReadCode(r, m.code, error)) return false;
      m.player = r.U8();
      if (!r.Ok()) return Fail(error, "message cut short");
      if (m.player == kNoPlayer) return Fail(error, "welcome to player 0");
      if (!ReadSeat(r, false, m.seat, error)) return false;
      ReadBytes(r, m.token);
      out = m;
      return true;
    }
    case LobbyKind::RoomState: {
      RoomState m;
      uint8_t phase = r.U8();
      m.host = r.U8();
      if (!r.Ok()) return Fail(error, "room state cut short");
      if (phase > static_cast<uint8_t>(RoomPhase::Playing))
        return Fail(error, "unknown room phase " + std::to_string(phase));
      m.phase = static_cast<RoomPhase>(phase);
      if (!ReadDifficulty(r, m.difficulty, error)) return false;
      m.startAt = r.U8();
      if (m.startAt > kRoomSeats) return Fail(error, "start-at count over the seats");
      bool hostSeated = m.host == kNoPlayer;
      for (int i = 0; i < kRoomSeats; ++i) {
        SeatState& s = m.seats[static_cast<size_t>(i)];
        s.player = r.U8();
        uint8_t flags = r.U8();
        if (!r.Ok()) return Fail(error, "room state cut short");
        if ((flags & ~kSeatAll) != 0) return Fail(error, "seat flags hold unknown bits");
        if (s.player == kNoPlayer && flags != 0)
          return Fail(error, "seat " + std::to_string(i) + " is ready or away with nobody on it");
        for (int j = 0; j < i; ++j)
          if (s.player != kNoPlayer && m.seats[static_cast<size_t>(j)].player == s.player)
            return Fail(error, "one player on two seats");
        s.ready = flags & kSeatReady;
        s.away = flags & kSeatAway;
        if (s.player != kNoPlayer && s.player == m.host) hostSeated = true;
      }
      if (!hostSeated) return Fail(error, "the host holds no seat");
      out = m;
      return true;
    }
    case LobbyKind::MatchStart: {
      MatchStart m;
      m.seed = r.U32();
      if (!r.Ok()) return Fail(error, "match start cut short");
      if (!ReadText(r, kMaxSceneName, SceneNameChar, "scene name", m.scene, error)) return false;
      if (!ReadSeat(r, false, m.seat, error)) return false;
      m.stepMicros = r.U32();
      if (!r.Ok()) return Fail(error, "match start cut short");
      if (m.stepMicros < kMinStepMicros || m.stepMicros > kMaxStepMicros)
        return Fail(error, "step of " + std::to_string(m.stepMicros) + " microseconds");
      if (!ReadDifficulty(r, m.difficulty, error)) return false;
      uint8_t mask = r.U8();
      if (!r.Ok()) return Fail(error, "match start cut short");
      if (mask >> kRoomSeats) return Fail(error, "human seats hold unknown bits");
      for (int i = 0; i < kRoomSeats; ++i) m.human[static_cast<size_t>(i)] = mask & (1u << i);
      if (!m.human[m.seat]) return Fail(error, "the receiver's seat is not a person's");
      out = m;
      return true;
    }
    case LobbyKind::MatchEnd: {
      MatchEnd m;
      if (!ReadSeat(r, false, m.seat, error)) return false;
      for (SeatResult& s : m.results)
        if (!ReadResult(r, s, error)) return false;
      out = m;
      return true;
    }
    case LobbyKind::Error: {
      uint8_t v = r.U8();
      if (!r.Ok()) return Fail(error, "message cut short");
      if (v < static_cast<uint8_t>(LobbyError::Malformed) ||
          v > static_cast<uint8_t>(LobbyError::NotReady))
        return Fail(error, "unknown error code " + std::to_string(v));
      out = ErrorMessage{static_cast<LobbyError>(v)};
      return true;
    }
    case LobbyKind::RoomElsewhere: {
      RoomElsewhere m;
      if (!ReadText(r, kMaxUrlLength, UrlChar, "address", m.url, error)) return false;
      out = m;
      return true;
    }
  }
  return Fail(error, "unknown message kind " + std::to_string(static_cast<int>(kind)));
}

bool KnownKind(uint8_t k) {
  return (k >= static_cast<uint8_t>(LobbyKind::CreateRoom) &&
          k <= static_cast<uint8_t>(LobbyKind::LeaveRoom)) ||
         (k >= static_cast<uint8_t>(LobbyKind::Welcome) &&
          k <= static_cast<uint8_t>(LobbyKind::RoomElsewhere));
}

}  // namespace

std::optional<RoomCode> ParseRoomCode(std::string_view typed) {
  RoomCode code{};
  size_t n = 0;
  for (char c : typed) {
    if (c == '-' || c == ' ') continue;
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (c == 'O') c = '0';
    if (c == 'I' || c == 'L') c = '1';
    if (c == 0 || kRoomCodeAlphabet.find(c) == std::string_view::npos) return std::nullopt;
    if (n == code.size()) return std::nullopt;
    code[n++] = c;
  }
  if (n != code.size()) return std::nullopt;
  return code;
}

std::string ToString(const RoomCode& code) { return std::string(code.begin(), code.end()); }

const char* ToText(Difficulty d) {
  switch (d) {
    case Difficulty::Easy: return "easy";
    case Difficulty::Normal: return "normal";
    case Difficulty::Hard: return "hard";
  }
  return "normal";
}

std::optional<Difficulty> DifficultyFromText(std::string_view word) {
  for (Difficulty d : {Difficulty::Easy, Difficulty::Normal, Difficulty::Hard})
    if (word == ToText(d)) return d;
  return std::nullopt;
}

const char* ToText(LobbyError e) {
  switch (e) {
    case LobbyError::Malformed: return "the server could not read a message";
    case LobbyError::NoSuchRoom: return "no room has that code";
    case LobbyError::RoomFull: return "the room is full";
    case LobbyError::SeatTaken: return "that seat is taken";
    case LobbyError::NotInRoom: return "not in a room";
    case LobbyError::AlreadyInRoom: return "already in a room";
    case LobbyError::NotHost: return "only the host may do that";
    case LobbyError::MatchRunning: return "the match is running";
    case LobbyError::NoMatch: return "no match is running";
    case LobbyError::TooManyJoins: return "too many joins: wait a minute";
    case LobbyError::ServerFull: return "the server holds no more rooms";
    case LobbyError::RoomEnded: return "the room's match stopped on the server";
    case LobbyError::NotReady: return "not everyone is ready";
  }
  return "unknown error";
}

std::vector<uint8_t> Encode(const LobbyMessage& message) {
  ByteWriter w;
  std::visit(Writer{w}, message);
  return w.Take();
}

bool IsLobbyMessage(std::span<const uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == kProtocolVersion && KnownKind(bytes[1]);
}

std::optional<LobbyMessage> DecodeLobby(std::span<const uint8_t> bytes, std::string* error) {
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
  if (!KnownKind(kind)) {
    Fail(error, "unknown lobby message kind " + std::to_string(kind));
    return std::nullopt;
  }
  LobbyMessage out;
  if (!DecodeBody(static_cast<LobbyKind>(kind), r, out, error)) return std::nullopt;
  if (!r.Ok()) {
    Fail(error, "message cut short");
    return std::nullopt;
  }
  if (!r.Finished()) {
    Fail(error, std::to_string(r.Left()) + " bytes after the message");
    return std::nullopt;
  }
  return out;
}

std::vector<int> Winners(const MatchEnd& end) {
  std::vector<int> seats;
  for (int i = 0; i < kRoomSeats; ++i)
    if (end.results[static_cast<size_t>(i)].outcome == SeatOutcome::Won) seats.push_back(i);
  return seats;
}

}  // namespace fb::online

#pragma once
// Rooms: the lobby as `fusebox serve` keeps it, without sockets or processes. The front feeds it
// what each connection says (Opened, Message, Closed) and what each match says (FromMatch,
// MatchOver, MatchFailed); it answers through Hooks (send, drop) and runs matches through a
// MatchHost (a forked worker per room in serve, anything in tests). The protocol it plays is
// game/online/Lobby.h's; this header says what it allows.
//
// Nothing a client sends is trusted past its decoding: a seat is its connection's, never named by
// an input; a message that does not decode, or one only the server sends, gets
// ErrorMessage{Malformed} and the connection is dropped; a refused request (a taken seat, a start
// by someone not the host) is an ErrorMessage and changes nothing. No client text is kept or
// echoed: players are numbers, rooms are codes the server made.
//
// Joins cost. Every create or join takes one from the connection's budget; a join with a code no
// room has (or a token none of its players hold) also takes one from its address's budget, which
// every connection from there shares; rooms made take from the address's room budget. A spent
// budget answers TooManyJoins without looking the code up, so that guessing codes costs time
// whether they are right or wrong.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/net/WebSocketServer.h"
#include "game/online/Lobby.h"

namespace fb::server {

using net::ConnectionId;
using RoomId = uint64_t;  // the server's own count of rooms made, from 1
using Clock = std::chrono::steady_clock;

// A budget of `burst` that fills at `perMinute`; Take() spends one when there is one.
class Budget {
 public:
  Budget() = default;  // empty for good
  Budget(double burst, double perMinute, Clock::time_point now)
      : _burst(burst), _perMinute(perMinute), _left(burst), _at(now) {}
  bool Take(Clock::time_point now);
  bool Full(Clock::time_point now) const;

 private:
  void Fill(Clock::time_point now);
  double _burst = 0, _perMinute = 0, _left = 0;
  Clock::time_point _at;
};

struct RoomsLimits {
  size_t maxRooms = 32;                             // [Limit: > 0] rooms held at once
  std::chrono::milliseconds rejoinHold{60 * 1000};  // a dropped player's seat is kept this long
  double joinsPerConnection = 5, joinsPerConnectionPerMinute = 10;  // burst, refill
  double wrongCodesPerAddress = 10, wrongCodesPerAddressPerMinute = 5;
  double roomsPerAddress = 5, roomsPerAddressPerMinute = 5;
  size_t maxAddresses = 4096;  // budgets kept; full ones are forgotten first
};

// What a room's match is started with (app/headless/OnlineMatch's setup, and the replay's name).
struct MatchSetup {
  RoomId room = 0;
  online::RoomCode code{};
  uint32_t seed = 0;
  online::Difficulty difficulty = online::Difficulty::Normal;
  std::array<bool, online::kRoomSeats> human{};
  std::string scene = "Game2";
};

// How rooms reach their matches. Each is called only for a room whose match `start` accepted.
struct MatchHost {
  // Starts the match; false with a reason (the room stays in its lobby, the host is told).
  std::function<bool(const MatchSetup&, std::string& error)> start;
  // One InputBatch, as the client sent it and already decoded once, for `seat`.
  std::function<void(RoomId, int seat, std::span<const uint8_t> batch)> input;
  // A person took the seat (true: after a rejoin) or left it to a computer player (false).
  std::function<void(RoomId, int seat, bool human)> seat;
  // The room is gone: end its match without a result.
  std::function<void(RoomId)> stop;
};

class Rooms {
 public:
  struct Hooks {
    std::function<void(ConnectionId, std::span<const uint8_t>)> send;
    std::function<void(ConnectionId)> drop;
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
    // The address of the server that holds a room this one does not, if any does
    // ("ws://10.0.0.3:8080/rooms"): the room directory shared by several servers.
    std::function<std::optional<std::string>(const online::RoomCode&)> elsewhere;
    // Asked before a new room takes a code: false when the code is taken elsewhere (the room
    // directory's claim), and another is drawn. Unset: every code this server lacks is free.
    std::function<bool(const online::RoomCode&)> claim;
    // Told when a room is made and when it goes (for the same directory).
    std::function<void(const online::RoomCode&)> roomOpened, roomClosed;
    // The match's seed; the kernel's generator when unset.
    std::function<uint32_t()> seed;
  };

  Rooms(Hooks hooks, MatchHost host, RoomsLimits limits = {});
  ~Rooms();
  Rooms(const Rooms&) = delete;
  Rooms& operator=(const Rooms&) = delete;

  void Opened(ConnectionId id, const std::string& address);
  void Message(ConnectionId id, std::span<const uint8_t> bytes);
  void Closed(ConnectionId id);
  // Lets go of seats held past the rejoin hold and rooms nobody is left in, and forgets full
  // budgets. Call a few times a second.
  void Tick();

  // From a room's match: one message for the player of `seat` (a SnapshotDelta), sent on as it is.
  void FromMatch(RoomId room, int seat, std::span<const uint8_t> bytes);
  // The match ended with these results: each player gets its MatchEnd, the room its lobby back.
  void MatchOver(RoomId room, const std::array<online::SeatResult, online::kRoomSeats>& results);
  // The match stopped without a result (its worker failed): the room ends, its players are told
  // RoomEnded and stay connected, out of any room.
  void MatchFailed(RoomId room);

  size_t RoomCount() const;
  // The code of a room (for the replay's name and the tests); nothing when it is gone.
  std::optional<online::RoomCode> CodeOf(RoomId room) const;
  std::optional<RoomId> RoomOf(const online::RoomCode& code) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> _impl;
};

}  // namespace fb::server

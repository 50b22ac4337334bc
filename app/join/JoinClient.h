#pragma once
// JoinClient: one seat of an online room, headless, over the network floor's WebSocket client.
//
// What it says, in order (the lobby's messages, game/online/Lobby.h):
//   CreateRoom{seat, startAt, difficulty} (the host) or JoinRoom{code, any seat}
//   -> Welcome: the code, the player's number and seat; a seat of the other side is traded for a
//      free one of the wanted side (TakeSeat), then SetReady. The server starts the match by
//      itself once the host's startAt people sit, all ready.
//   RoomElsewhere{url}: the room lives on another server; the client goes there and asks again.
//   MatchStart{seed, scene, seat, stepMicros, ...} -> every fixed step of stepMicros the seat's
//      steering (one call a step) is numbered and sent (InputSender), each batch acknowledging
//      the newest snapshot rebuilt from the server's deltas (SnapshotTrack).
//   MatchEnd{results} -> LeaveRoom, close; Run returns the results.
// Nothing the server sends is taken on trust: an address it names is read as strictly as the
// command line's, a message that does not decode or breaks the order above ends the seat with
// a reason, and no text of the server's reaches the output unchecked.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/join/WsUrl.h"
#include "game/online/Lobby.h"
#include "game/online/Messages.h"

namespace fb::join {

struct JoinRequest {
  WsUrl url;
  std::optional<online::RoomCode> room;  // nothing: make a room and hold its host's seat
  bool maniac = false;                   // the side of the seat wanted
  int startAt = 1;                       // a new room: [1, kSeats] people seated to start
  online::Difficulty difficulty = online::Difficulty::Normal;  // a new room's
};

// The seat's steering for the match's step `step` (1, 2, ...; the first is the match's first
// frame); called once per fixed step, in order.
using Steering = std::function<online::SteerInput(uint32_t step)>;

// What the client tells its owner along the way; any may be left empty.
struct JoinEvents {
  std::function<void(const online::Welcome&)> welcomed;  // in a room (the host: a new one)
  // The match begins; false (with the reason in `why`) when the seat cannot play it, which ends
  // the seat (the server gives it to a computer player).
  std::function<bool(const online::MatchStart&, std::string& why)> matchStarted;
  // The newest snapshot, with the number of the newest own input the server has applied (the
  // inputs after it, InputSender::pending, are still on their way).
  std::function<void(const online::Snapshot&, uint32_t lastInputSeq)> snapshot;
  // Each step's input, right after the steering gave it, with the number it is sent under, or 0
  // when the caps on inputs outstanding held it back (a mirror of the match steps its own
  // character with every one).
  std::function<void(uint32_t seq, online::SteerInput input)> inputMade;
  // Progress in words: a move to another server, a seat traded.
  std::function<void(const std::string&)> note;
};

// Bytes on the wire over the match (MatchStart to MatchEnd), WebSocket frames counted: payload
// and frame header (RFC 6455: 2 bytes, 2 or 8 more for a long payload, 4 for the mask a client
// puts on what it sends). TCP and IP headers are not counted.
struct Traffic {
  uint64_t bytesDown = 0, bytesUp = 0;
  uint64_t messagesDown = 0, messagesUp = 0;
  double seconds = 0;  // wall-clock time from MatchStart to MatchEnd
};

struct JoinEnd {
  bool ok = false;    // the match was played to its end and `end` holds every seat's result
  std::string error;  // else what went wrong, in words
  online::MatchEnd end;
  online::MatchStart start;
  Traffic traffic;
};

// Bytes a WebSocket frame of `payload` bytes takes on the wire.
uint64_t FrameBytes(size_t payload, bool masked);

class JoinClient {
 public:
  JoinClient(JoinRequest request, Steering steering, JoinEvents events = {});
  // Connects, takes the seat, plays the match to its end and leaves the room. Blocks; returns
  // how it went. connectTimeout bounds each connection's opening, not the wait for players.
  JoinEnd Run(std::chrono::milliseconds connectTimeout = std::chrono::milliseconds(10000));

 private:
  JoinRequest _request;
  Steering _steering;
  JoinEvents _events;
};

}  // namespace fb::join

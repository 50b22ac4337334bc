#include "app/join/JoinClient.h"

#include <deque>
#include <memory>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "app/join/InputSender.h"
#include "app/join/SnapshotTrack.h"
#include "engine/net/WebSocketClient.h"
#include "game/online/Seats.h"

namespace fb::join {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Servers a room may send the client on to before it gives up: more is a loop.
constexpr int kMaxMoves = 4;
// Seat trades tried before the room counts as having no seat of the wanted side.
constexpr int kMaxSeatTries = 8;
// Batches go no more often than this, however short the match's step: the server allows a client
// about 120 messages a second, and steps faster than the display's (a sped-up test match) ride
// together in one batch.
constexpr auto kBatchInterval = std::chrono::microseconds(16000);
// Inputs made ahead of the first frame when the match starts, so the server's first frames find
// their inputs queued instead of holding the last one.
constexpr int kLeadInputs = 2;
constexpr size_t kMaxServerMessage = 4096;

bool IsManiacSeat(int seat) { return seat == online::kManiacSeat; }

// One connection and what arrived on it, drained by the session's loop.
struct Link {
  explicit Link(const WsUrl& url, std::chrono::milliseconds timeout)
      : socket(net::WebSocketClient::Handlers{.opened = [this] { opened = true; },
                                              .message =
                                                  [this](std::span<const uint8_t> bytes) {
                                                    inbox.emplace_back(bytes.begin(), bytes.end());
                                                  },
                                              .closed =
                                                  [this](net::CloseReason, const std::string& why) {
                                                    closed = true;
                                                    closeWhy = why;
                                                  }},
               kMaxServerMessage) {
    socket.Connect(url.host, url.port, url.target, {}, timeout);
  }
  net::WebSocketClient socket;
  std::deque<std::vector<uint8_t>> inbox;
  bool opened = false, closed = false;
  std::string closeWhy;
};

class Session {
 public:
  Session(const JoinRequest& request, const Steering& steering, const JoinEvents& events)
      : _request(request), _steering(steering), _events(events) {}

  JoinEnd Run(std::chrono::milliseconds connectTimeout) {
    WsUrl url = _request.url;
    for (int move = 0;; ++move) {
      _link = std::make_unique<Link>(url, connectTimeout);
      while (!_link->opened && !_link->closed) _link->socket.RunFor(50ms);
      if (!_link->opened) return Fail(_link->closeWhy);
      Ask();
      const Step next = Lobby();
      if (next == Step::Failed) return std::move(_end);
      if (next == Step::Match) break;
      // Moved: the room is on another server.
      if (move + 1 >= kMaxMoves)
        return Fail("the room was sent on through " + std::to_string(kMaxMoves) +
                    " servers without being found");
      _link->socket.Close();
      _link->socket.RunFor(200ms);
      url = _movedTo;
      Note("the room is on " + url.ToString() + "; asking there");
    }
    if (!Match()) return std::move(_end);
    _link->socket.Send(online::Encode(online::LobbyMessage{online::LeaveRoom{}}));
    _link->socket.Close();
    for (int i = 0; i < 20 && !_link->closed; ++i) _link->socket.RunFor(50ms);
    _end.ok = true;
    return std::move(_end);
  }

 private:
  enum class Step { Match, Moved, Failed };

  JoinEnd Fail(const std::string& why) {
    _end.ok = false;
    _end.error = why;
    return std::move(_end);
  }
  Step Failed(const std::string& why) {
    _end.ok = false;
    _end.error = why;
    return Step::Failed;
  }
  void Note(const std::string& what) {
    if (_events.note) _events.note(what);
  }

  void Send(const online::LobbyMessage& m) { _link->socket.Send(online::Encode(m)); }

  void Ask() {
    _seat = -1;
    _player = 0;
    _readySent = false;
    _seatAsked = -1;
    if (_request.room) {
      Send(online::JoinRoom{.code = *_request.room, .token = {}, .seat = online::kAnySeat});
    } else {
      Send(online::CreateRoom{
          .seat = static_cast<uint8_t>(_request.maniac ? online::kManiacSeat : online::kAnySeat),
          .startAt = static_cast<uint8_t>(_request.startAt),
          .difficulty = _request.difficulty});
    }
  }

  bool RightSide(int seat) const { return IsManiacSeat(seat) == _request.maniac; }

  // A free seat of the wanted side in the newest room state, -1 when there is none; seats
  // refused since that state came are passed over.
  int FreeSeat() const {
    for (int s = 0; s < online::kRoomSeats; ++s)
      if (RightSide(s) && _room.seats[static_cast<size_t>(s)].player == online::kNoPlayer &&
          !(_refusedSeats & (1u << s)))
        return s;
    return -1;
  }

  // Where the seat stands after a welcome, a room state or a refusal: trade a seat of the
  // other side for one of ours, then say ready once.
  std::optional<Step> Settle() {
    if (_seat < 0 || !_haveRoom) return std::nullopt;
    if (!RightSide(_seat)) {
      if (_seatAsked >= 0) return std::nullopt;  // an answer is on its way
      if (++_seatTries > kMaxSeatTries || FreeSeat() < 0)
        return Failed(std::string("the room has no free ") + (_request.maniac ? "maniac" : "kid") +
                      " seat");
      _seatAsked = FreeSeat();
      Note("trading seat " + std::to_string(_seat) + " for seat " + std::to_string(_seatAsked));
      Send(online::TakeSeat{.seat = static_cast<uint8_t>(_seatAsked)});
      return std::nullopt;
    }
    if (!_readySent) {
      _readySent = true;
      Send(online::SetReady{.ready = true});
    }
    return std::nullopt;
  }

  // Reads the lobby's messages until the match starts, the room is elsewhere, or it fails.
  Step Lobby() {
    while (true) {
      while (!_link->inbox.empty()) {
        std::vector<uint8_t> bytes = std::move(_link->inbox.front());
        _link->inbox.pop_front();
        std::string why;
        if (!online::IsLobbyMessage(bytes))
          return Failed("the server sent a match message before the match started");
        const std::optional<online::LobbyMessage> m = online::DecodeLobby(bytes, &why);
        if (!m) return Failed("the server sent a lobby message this client cannot read: " + why);
        if (const auto* w = std::get_if<online::Welcome>(&*m)) {
          _player = w->player;
          _seat = w->seat;
          if (_events.welcomed) _events.welcomed(*w);
        } else if (const auto* r = std::get_if<online::RoomState>(&*m)) {
          _room = *r;
          _haveRoom = true;
          _refusedSeats = 0;
          if (_player != online::kNoPlayer) {
            for (int s = 0; s < online::kRoomSeats; ++s)
              if (_room.seats[static_cast<size_t>(s)].player == _player) {
                if (s != _seat) _readySent = false;  // a new seat starts unready
                _seat = s;
                if (s == _seatAsked) _seatAsked = -1;
              }
          }
        } else if (const auto* e = std::get_if<online::ErrorMessage>(&*m)) {
          if (e->error == online::LobbyError::SeatTaken && _seatAsked >= 0) {
            // Someone sat there first; the next room state names what is still free.
            _refusedSeats |= 1u << _seatAsked;
            _seatAsked = -1;
          } else {
            return Failed(std::string("the server refused: ") + online::ToText(e->error));
          }
        } else if (const auto* moved = std::get_if<online::RoomElsewhere>(&*m)) {
          std::string bad;
          const std::optional<WsUrl> url = ParseWsUrl(moved->url, &bad);
          if (!url) return Failed("the server sent the room on to an address it cannot be: " + bad);
          _movedTo = *url;
          return Step::Moved;
        } else if (const auto* start = std::get_if<online::MatchStart>(&*m)) {
          if (_seat < 0 || start->seat != _seat)
            return Failed("the match started with this client in seat " +
                          std::to_string(start->seat) + ", not the one it was given");
          if (!RightSide(start->seat))
            return Failed(std::string("the match started before a ") +
                          (_request.maniac ? "maniac" : "kid") + " seat was free");
          _end.start = *start;
          return Step::Match;
        } else if (std::holds_alternative<online::MatchEnd>(*m)) {
          return Failed("the server ended a match this client was not in");
        } else {
          return Failed("the server sent a client's message");
        }
        if (const std::optional<Step> s = Settle()) return *s;
      }
      if (_link->closed)
        return Failed("the server closed the connection (" + _link->closeWhy + ")");
      _link->socket.RunFor(20ms);
    }
  }

  // Plays the match: a step's input every stepMicros, the snapshots taken in, until MatchEnd.
  bool Match() {
    const online::MatchStart& start = _end.start;
    std::string why;
    if (_events.matchStarted && !_events.matchStarted(start, why)) {
      _end.error = why;
      return false;
    }
    _countTraffic = true;
    const auto step = std::chrono::microseconds(start.stepMicros);
    const Clock::time_point begun = Clock::now();
    Clock::time_point nextStep = begun;
    Clock::time_point nextBatch = begun;
    bool fresh = false;  // inputs made since the last batch
    for (int i = 0; i < kLeadInputs; ++i) fresh |= MakeInput();
    while (true) {
      const Clock::time_point now = Clock::now();
      // Every step that is due gets its input; a client that fell behind catches up in one batch.
      while (nextStep <= now) {
        fresh |= MakeInput();
        nextStep += step;
      }
      // A batch goes with new inputs, and without them while newer snapshots wait to be
      // acknowledged: the server builds its deltas on the frame acknowledged last, and a client
      // that stopped acknowledging would soon no longer hold that frame.
      const bool due = fresh || _track.ackFrame() != _ackSent;
      if (due && now >= nextBatch) {
        SendBatch();
        fresh = false;
        nextBatch = now + kBatchInterval;
      }
      const Clock::time_point wake = std::min(nextStep, due ? nextBatch : nextStep);
      // Rounded up: a wait cut to 0 ms would spin until the step is due.
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now());
      _link->socket.RunFor(std::max(wait, 0ms));
      _link->socket.Poll();
      while (!_link->inbox.empty()) {
        std::vector<uint8_t> bytes = std::move(_link->inbox.front());
        _link->inbox.pop_front();
        const std::optional<bool> over = Take(bytes);
        if (!over) return false;
        if (*over) {
          _end.traffic.seconds = std::chrono::duration<double>(Clock::now() - begun).count();
          _countTraffic = false;
          return true;
        }
      }
      if (_link->closed) {
        _end.error = "the server closed the connection during the match (" + _link->closeWhy + ")";
        return false;
      }
      // A server whose frames run faster than the step it announced (a sped-up test match) is
      // followed by its snapshots: each of its frames takes one input, so the inputs keep
      // kLeadInputs ahead of the newest frame it has played.
      while (_sender.newest() < _serverFrame + kLeadInputs && _sender.CanAdd())
        fresh |= MakeInput();
    }
  }

  // One step's steering: numbered and kept for sending when the caps allow, held back (number
  // 0) when they do not; either way the owner is told, as its mirror steps with every one.
  bool MakeInput() {
    const online::SteerInput input = _steering ? _steering(++_steps) : online::SteerInput{};
    const uint32_t seq = _sender.Add(input);
    if (_events.inputMade) _events.inputMade(seq, input);
    return seq != 0;
  }

  void SendBatch() {
    const online::InputBatch batch = _sender.TakeBatch(_track.ackFrame());
    _ackSent = batch.ackFrame;  // with no input yet there is nothing to carry it: not due again
    if (batch.inputs.empty()) return;
    const std::vector<uint8_t> bytes = online::Encode(batch);
    if (_countTraffic) {
      _end.traffic.bytesUp += FrameBytes(bytes.size(), true);
      ++_end.traffic.messagesUp;
    }
    _link->socket.Send(bytes);
  }

  // One message of the match: true once it has ended, nothing (with _end.error) on a fault.
  std::optional<bool> Take(const std::vector<uint8_t>& bytes) {
    if (_countTraffic) {
      _end.traffic.bytesDown += FrameBytes(bytes.size(), false);
      ++_end.traffic.messagesDown;
    }
    std::string why;
    if (online::IsLobbyMessage(bytes)) {
      const std::optional<online::LobbyMessage> m = online::DecodeLobby(bytes, &why);
      if (!m) return Lost("the server sent a lobby message this client cannot read: " + why);
      if (const auto* end = std::get_if<online::MatchEnd>(&*m)) {
        if (end->seat != _end.start.seat)
          return Lost("the match ended with this client in seat " + std::to_string(end->seat) +
                      ", not " + std::to_string(_end.start.seat));
        _end.end = *end;
        return true;
      }
      if (const auto* e = std::get_if<online::ErrorMessage>(&*m))
        return Lost(std::string("the server stopped the match: ") + online::ToText(e->error));
      return false;  // the room's state as people come and go: nothing for a headless seat
    }
    const std::optional<online::Message> m = online::Decode(bytes, &why);
    if (!m) return Lost("the server sent a match message this client cannot read: " + why);
    const auto* delta = std::get_if<online::SnapshotDelta>(&*m);
    if (!delta) return Lost("the server sent a client's input");
    switch (_track.Take(*delta, &why)) {
      case SnapshotTrack::Took::Refused:
        return Lost("the server sent a snapshot this client cannot apply: " + why);
      case SnapshotTrack::Took::Older: return false;
      case SnapshotTrack::Took::Newer: break;
    }
    _serverFrame = _track.newest()->frame;
    if (!_sender.Applied(delta->lastInputSeq))
      return Lost("the server says it applied input " + std::to_string(delta->lastInputSeq) +
                  ", which this client never sent");
    if (_events.snapshot) _events.snapshot(*_track.newest(), delta->lastInputSeq);
    return false;
  }

  std::optional<bool> Lost(const std::string& why) {
    _end.error = why;
    return std::nullopt;
  }

  const JoinRequest& _request;
  const Steering& _steering;
  const JoinEvents& _events;
  std::unique_ptr<Link> _link;
  JoinEnd _end;
  WsUrl _movedTo;
  online::RoomState _room;
  bool _haveRoom = false;
  int _seat = -1;
  uint8_t _player = online::kNoPlayer;
  int _seatAsked = -1;
  unsigned _refusedSeats = 0;
  int _seatTries = 0;
  bool _readySent = false;
  InputSender _sender;
  SnapshotTrack _track;
  bool _countTraffic = false;
  uint32_t _serverFrame = 0;  // the newest snapshot's
  uint32_t _steps = 0;        // steering asked for
  uint32_t _ackSent = 0;      // the frame the last batch acknowledged
};

}  // namespace

uint64_t FrameBytes(size_t payload, bool masked) {
  uint64_t header = 2;
  if (payload > 65535)
    header += 8;
  else if (payload > 125)
    header += 2;
  if (masked) header += 4;
  return header + payload;
}

JoinClient::JoinClient(JoinRequest request, Steering steering, JoinEvents events)
    : _request(std::move(request)), _steering(std::move(steering)), _events(std::move(events)) {}

JoinEnd JoinClient::Run(std::chrono::milliseconds connectTimeout) {
  Session session(_request, _steering, _events);
  return session.Run(connectTimeout);
}

}  // namespace fb::join

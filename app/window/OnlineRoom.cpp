/*
 * Runs one room connection as a state machine in _phase: Create or Join stores the first request,
 * Open resets what the last room left, and Opened sends that request. From then on Received moves
 * the phase, and only as the server's messages say. The player's asks change nothing here: they
 * send a message, and the result shows once a new RoomState arrives. Failures and Leave both
 * finish in End, which is the way back to Closed, the one phase a new room can be opened from.
 */
#include "app/window/OnlineRoom.h"

#include <utility>
#include <variant>

#include "engine/net/WebSocketClient.h"

namespace fb::app {

namespace {

constexpr const char* kCannotReach = "Cannot reach the server";
constexpr const char* kLost = "The connection to the room was lost";
constexpr const char* kNotUnderstood = "The server sent something this game does not understand";
constexpr const char* kElsewhere = "The room is on another server";

// Inherits the call operator of each lambda, so std::visit picks the handler by overload
// resolution; an exact message type wins over the generic const auto& one.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace

OnlineRoom::OnlineRoom() : _ownSocket(true) {}

OnlineRoom::OnlineRoom(Sender send) : _send(std::move(send)) {}

// Defined here because the header only forward-declares WebSocketClient, and the unique_ptr needs
// the full type to delete it.
OnlineRoom::~OnlineRoom() = default;

const char* OnlineRoom::Words(online::LobbyError error) {
  using E = online::LobbyError;
  // There is no default: a value outside the enum leaves the switch too and gets the fallback
  // words.
  switch (error) {
    case E::NoSuchRoom: return "No room has that code";
    case E::RoomFull: return "The room is full";
    case E::SeatTaken: return "That seat is taken";
    case E::NotHost: return "Only the host can do that";
    case E::MatchRunning: return "The match is on: wait for its end";
    case E::TooManyJoins: return "Too many tries: wait a minute";
    case E::ServerFull: return "The server holds no more rooms now";
    case E::RoomEnded: return "The room's match stopped on the server";
    case E::NotReady: return "Everyone must be ready to start";
    case E::Malformed:
    case E::NotInRoom:
    case E::AlreadyInRoom:
    case E::NoMatch: break;
  }
  // What only a client out of step with the server would hear.
  return kNotUnderstood;
}

int OnlineRoom::seat() const {
  if (!_welcome) return -1;
  // The state wins over the welcome because seats change: welcomed to seat 2 and later listed in
  // seat 4, the player gets 4. A state that doesn't list the player falls through to the welcome's
  // seat.
  for (int i = 0; i < online::kRoomSeats; ++i)
    if (_state.seats[static_cast<size_t>(i)].player == _welcome->player) return i;
  return _welcome->seat;
}

bool OnlineRoom::ready() const {
  const int s = seat();
  // The upper bound matters because seat() may hand back the welcome's number, which comes from
  // the server and isn't range-checked there.
  return s >= 0 && s < online::kRoomSeats && _state.seats[static_cast<size_t>(s)].ready;
}

void OnlineRoom::Create(const std::string& host, uint16_t port, const std::string& path) {
  if (_phase != Phase::Closed) return;
  // Set before Open, since Opened does nothing without a stored request.
  _first = online::CreateRoom{};
  Open(host, port, path);
}

void OnlineRoom::Join(const std::string& host, uint16_t port, const std::string& path,
                      const online::RoomCode& code) {
  if (_phase != Phase::Closed) return;
  online::JoinRoom join;
  join.code = code;
  _first = join;
  Open(host, port, path);
}

void OnlineRoom::Open(const std::string& host, uint16_t port, const std::string& path) {
  _phase = Phase::Connecting;
  _problem.clear();
  _opened = false;
  _welcome.reset();
  _state = {};
  _start.reset();
  _end.reset();
  // With a caller's Sender the reset above is all there is to do; Opened must then be called from
  // outside.
  if (!_ownSocket) return;
  net::WebSocketClient::Handlers h;
  h.opened = [this] { Opened(); };
  h.message = [this](std::span<const uint8_t> bytes) { Received(bytes); };
  h.closed = [this](net::CloseReason, const std::string&) { Closed(); };
  _socket = std::make_unique<net::WebSocketClient>(std::move(h), online::kMaxMessageBytes);
  // Looks _socket up at each call, so it has to be assigned after the socket is made and before
  // Connect can lead to a send.
  _send = [this](std::span<const uint8_t> bytes) { _socket->Send(bytes); };
  _socket->Connect(host, port, path);
}

void OnlineRoom::Poll() {
  if (_socket) _socket->Poll();
}

void OnlineRoom::Send(const online::LobbyMessage& message) {
  const std::vector<uint8_t> bytes = online::Encode(message);
  if (_send) _send(bytes);
}

void OnlineRoom::End(const char* problem) {
  // Closed is set before the socket is told to close, so a close event that follows finds the
  // phase already Closed and can't overwrite _problem.
  _phase = Phase::Closed;
  _problem = problem ? problem : "";
  _first.reset();
  // The socket goes at the next Poll's end at the latest: its handlers may be running now.
  if (_socket) _socket->Close();
}

void OnlineRoom::Opened() {
  if (_phase != Phase::Connecting || !_first) return;
  _opened = true;
  // The exchange empties _first before the send, so a repeated open event sends nothing more.
  Send(*std::exchange(_first, std::nullopt));
}

void OnlineRoom::Closed() {
  if (_phase == Phase::Closed) return;
  // _opened tells a connection that never came up from one that dropped later, even if it dropped
  // before the welcome.
  End(_opened ? kLost : kCannotReach);
}

void OnlineRoom::Received(std::span<const uint8_t> bytes) {
  if (_phase == Phase::Closed) return;
  if (!online::IsLobbyMessage(bytes)) {
    // The match's snapshots; anything else of the match's kinds is not for a client.
    const std::optional<online::Message> m = online::Decode(bytes);
    // A valid snapshot is accepted and dropped here; one that arrives outside Playing ends the
    // room.
    if (!m || !std::holds_alternative<online::SnapshotDelta>(*m) || _phase != Phase::Playing)
      End(kNotUnderstood);
    return;
  }
  const std::optional<online::LobbyMessage> m = online::DecodeLobby(bytes);
  if (!m) return End(kNotUnderstood);
  // Each message in its place: a welcome once, the room's messages after it.
  const bool welcomed = _welcome.has_value();
  std::visit(Overload{
                 [&](const online::Welcome& w) {
                   if (welcomed || _phase != Phase::Connecting) return End(kNotUnderstood);
                   _welcome = w;
                   _phase = Phase::Lobby;
                 },
                 [&](const online::RoomState& s) {
                   if (!welcomed) return End(kNotUnderstood);
                   _state = s;
                   _phase = s.phase == online::RoomPhase::Playing ? Phase::Playing : Phase::Lobby;
                 },
                 [&](const online::MatchStart& s) {
                   if (!welcomed) return End(kNotUnderstood);
                   _start = s;
                   // OnlineScreen::Update counts a match when matchEnd() goes from empty to set,
                   // so an old end left here would hide the next one.
                   _end.reset();
                   _phase = Phase::Playing;
                 },
                 [&](const online::MatchEnd& e) {
                   if (!welcomed || !_start) return End(kNotUnderstood);
                   _end = e;
                   _phase = Phase::Lobby;
                 },
                 [&](const online::ErrorMessage& e) {
                   // Before the welcome a refusal ends the try (no room, full, too many joins);
                   // in the room it refuses one ask and the room goes on, unless the room itself
                   // is gone.
                   if (!welcomed || e.error == online::LobbyError::Malformed ||
                       e.error == online::LobbyError::RoomEnded)
                     return End(Words(e.error));
                   // The phase stays as it is; OnlineScreen::TakeProblem picks the words up from
                   // problem().
                   _problem = Words(e.error);
                 },
                 [&](const online::RoomElsewhere&) { End(kElsewhere); },
                 // What a client sends, never a server.
                 [&](const auto&) { End(kNotUnderstood); },
             },
             *m);
}

void OnlineRoom::TakeSeat(int seat) {
  if (_phase != Phase::Lobby || seat < 0 || seat >= online::kRoomSeats || seat == this->seat())
    return;
  // Must follow the range check above, which keeps the index inside the seats.
  if (_state.seats[static_cast<size_t>(seat)].player != online::kNoPlayer) return;
  Send(online::TakeSeat{static_cast<uint8_t>(seat)});
}

void OnlineRoom::SetReady(bool ready) {
  if (_phase != Phase::Lobby) return;
  Send(online::SetReady{ready});
}

void OnlineRoom::NextDifficulty() {
  if (_phase != Phase::Lobby || !host()) return;
  using D = online::Difficulty;
  // Steps from the server's last state, not from the last press: two quick presses at Easy both
  // send Normal until a new state arrives.
  const D next = _state.difficulty == D::Easy     ? D::Normal
                 : _state.difficulty == D::Normal ? D::Hard
                                                  : D::Easy;
  Send(online::SetDifficulty{next});
}

void OnlineRoom::Start() {
  if (_phase != Phase::Lobby || !host()) return;
  Send(online::StartMatch{});
}

void OnlineRoom::Leave() {
  if (_phase == Phase::Closed) return;
  // Sent before End closes the socket; without a welcome there is no seat to give up, so the
  // connection is just closed.
  if (_welcome) Send(online::LeaveRoom{});
  End(nullptr);
}

}  // namespace fb::app

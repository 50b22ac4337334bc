#pragma once
// OnlineRoom: the window's side of an online room of `fusebox serve` (game/online/Lobby.h): it
// makes a room or joins one by its code, keeps the room's state as the server sends it, and
// says what the player asked for (a seat, ready, the host's difficulty and start).
//
// The server's words never reach the screen: every refusal and every end of the connection is
// told in the game's own held words (engine/ui/Words.h), and a message that does not decode ends
// the room with "The server sent something this game does not understand". Nothing is sent
// that the room's state already refuses (a seat taken, start by a guest), but the server decides.
//
// The transport is the network floor's WebSocket client; tests drive the same room through
// Opened/Received/Closed with a sender of their own.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "game/online/Lobby.h"

namespace fb::net {
class WebSocketClient;
}

namespace fb::app {

class OnlineRoom {
 public:
  enum class Phase {
    Closed,      // no room: the entry box (and `problem` says why, when something went wrong)
    Connecting,  // opening the socket or waiting for the server's welcome
    Lobby,       // in the room, between matches
    Playing,     // the room's match runs
  };
  using Sender = std::function<void(std::span<const uint8_t>)>;

  // A room over a socket of its own (Connect).
  OnlineRoom();
  // A room whose messages go to `send`, for tests: the caller reports the socket's events.
  explicit OnlineRoom(Sender send);
  ~OnlineRoom();
  OnlineRoom(const OnlineRoom&) = delete;
  OnlineRoom& operator=(const OnlineRoom&) = delete;

  // Opens ws://host:port/path and makes a room (the player its host) or joins `code`'s. Does
  // nothing unless Closed.
  void Create(const std::string& host, uint16_t port, const std::string& path);
  void Join(const std::string& host, uint16_t port, const std::string& path,
            const online::RoomCode& code);
  // The player's asks; each does nothing where the room's state already says no.
  void TakeSeat(int seat);
  void SetReady(bool ready);
  void NextDifficulty();  // the host: Easy -> Normal -> Hard -> Easy
  void Start();           // the host, in the lobby
  // Gives the seat up and closes: back to the entry box, no problem told.
  void Leave();
  // Runs the socket's events (natively and in the page alike, once a frame).
  void Poll();

  // The socket's events, for a room made with a Sender.
  void Opened();
  void Received(std::span<const uint8_t> bytes);
  void Closed();

  Phase phase() const { return _phase; }
  // The held words of the last thing that went wrong ("" when nothing did).
  const std::string& problem() const { return _problem; }
  const std::optional<online::Welcome>& welcome() const { return _welcome; }
  const online::RoomState& state() const { return _state; }
  const std::optional<online::MatchStart>& matchStart() const { return _start; }
  // The last match's end, kept until the next match starts.
  const std::optional<online::MatchEnd>& matchEnd() const { return _end; }
  // The player's seat as the room's state has it (the welcome's until the first state); -1
  // outside a room.
  int seat() const;
  bool host() const { return _welcome && _state.host == _welcome->player; }
  bool ready() const;

  // The held words for a refusal of the server's.
  static const char* Words(online::LobbyError error);

 private:
  void Open(const std::string& host, uint16_t port, const std::string& path);
  void Send(const online::LobbyMessage& message);
  void End(const char* problem);

  Sender _send;
  std::unique_ptr<net::WebSocketClient> _socket;
  bool _ownSocket = false;
  Phase _phase = Phase::Closed;
  std::string _problem;
  std::optional<online::LobbyMessage> _first;  // CreateRoom or JoinRoom, once the socket opens
  bool _opened = false;
  std::optional<online::Welcome> _welcome;
  online::RoomState _state;
  std::optional<online::MatchStart> _start;
  std::optional<online::MatchEnd> _end;
};

}  // namespace fb::app

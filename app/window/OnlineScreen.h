#pragma once
// OnlineScreen: "Play online" on the start menu and the room's boxes over it, in the page: the
// entry box (make a room, or type a code into the page's own field and join), then the lobby
// (the code and its link, shared or copied, the five seats, ready, the host's difficulty and
// start). The rooms are `fusebox serve`'s, at /rooms on the host and port the page came from.
// An address ?room=CODE opens straight into that room. Only the page shows the button: a window
// on the desktop has no server it came from.
#include <string>

#include "app/window/OnlineRoom.h"

namespace fb::app {

class OnlineScreen {
 public:
  // Whether this build offers online rooms (the browser's).
  static bool Offered();

  // ImGui, once a frame: the button while `onMenu`, the boxes while open. True when a control
  // was pressed (for the click sound).
  bool Draw(bool onMenu);
  // The socket's events and the address's room; once a frame, before Draw.
  void Update();
  // A box is open over the menu: the game waits.
  bool open() const { return _open; }
  // The player is typing into the page's code field: the game's window has lost its focus to
  // it, and that is no reason to pause.
  bool typing() const;
  // Held words to tell the player once (a refusal, a lost connection); "" when none is new.
  std::string TakeProblem();
  const OnlineRoom& room() const { return _room; }
  // What the room is at, as JSON (the page publishes it for its tests): open, phase, problem,
  // the last words told, seat, host, code, the matches ended, the match's start, and the last
  // one's results and winners.
  std::string Describe() const;

 private:
  void JoinTyped();

  OnlineRoom _room;
  bool _open = false;
  bool _addressRoomTaken = false;  // ?room=CODE is joined once, at the first menu
  std::string _typed;              // the code field, in the code's alphabet only
  std::string _lastProblem;
  std::string _notice;  // the screen's own words for the player, told once
  std::string _told;    // the last words told, for Describe
  std::string _published;
  int _matchesEnded = 0;
};

// The code as a player may type it, kept to what can be part of a room code: upper case, O read
// as 0 and I or L as 1 (as ParseRoomCode reads them), everything else dropped, at most a code's
// length.
std::string KeepCodeCharacters(const std::string& typed);

}  // namespace fb::app

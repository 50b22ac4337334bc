#pragma once
// RoomPanel: the boxes of an online room, drawn like the settings box (ControlBox: thumb-sized
// controls, words through the language tables). It knows no game: the caller hands it what to
// show, already in held words (engine/ui/Words.h), and acts on what was pressed. Must run
// inside an ImGui frame.
#include <string>
#include <vector>

namespace fb::render {

// "Play online": make a room, or join one by its code.
struct RoomEntryView {
  std::string code;        // what the code field holds now (the page's own input lies over it)
  bool codeValid = false;  // a whole code: joining is offered
  bool busy = false;       // connecting: nothing can be pressed but Back
};
enum class RoomEntryChoice { None, Create, Join, Back };

// The button in the start menu that opens the entry box, under the Settings button; true when
// pressed.
bool DrawPlayOnlineButton();
RoomEntryChoice DrawRoomEntry(const RoomEntryView& view);
// The code field's rectangle in the last frame drawn, window units, origin top left (x0, y0, x1,
// y1); all 0 when no entry box was drawn.
struct FieldRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
FieldRect RoomCodeFieldRect();

// The room's lobby: its code and link, the seats, ready, the host's difficulty and start.
struct RoomSeatView {
  std::string side;    // held: "Maniac: ", "Kid 1: ", ...
  std::string holder;  // held: "Computer", "You", "Away", "Player"
  int number = 0;      // the holder's number in the room, shown after "Player" (0: none)
  bool ready = false;
  bool mine = false;
  bool free = false;  // nobody holds it: it can be taken
};
struct RoomLobbyView {
  std::string code;       // as shown ("ABCDE-FGHJK")
  bool canShare = false;  // the device has a share sheet (else the link is copied)
  std::vector<RoomSeatView> seats;
  bool ready = false;
  bool host = false;
  std::string difficulty;  // held: "Easy", "Normal", "Hard"
  bool playing = false;    // the room's match runs: the lobby's controls wait
};
struct RoomLobbyChoice {
  enum class Kind { None, Share, Seat, Ready, Difficulty, Start, Leave } kind = Kind::None;
  int seat = -1;  // with Seat: the seat pressed
};
RoomLobbyChoice DrawRoomLobby(const RoomLobbyView& view);

}  // namespace fb::render

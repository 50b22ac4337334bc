/*
 * Draws an online game's start button, its entry box and its room lobby as immediate-mode ImGui
 * controls, and reports the press as a return value. Nothing about the room is kept here: each
 * call draws from the view it is given, and the caller carries out the choice and passes a new
 * view next frame. The one state shared between calls is the code field's rectangle with its frame
 * number, which DrawRoomEntry stores and RoomCodeFieldRect reads.
 */
#include "engine/render/RoomPanel.h"

#include <algorithm>
#include <string>

#include <imgui.h>

#include "engine/camera/Camera.h"
#include "engine/render/Controls.h"
#include "engine/render/UIRenderer.h"
#include "engine/ui/Words.h"

namespace fb::render {

namespace {

FieldRect lastField;
// Far enough back that a query before the first entry box yields the empty rectangle: at frame 0
// the difference is 10.
int lastFieldFrame = -10;

}  // namespace

bool DrawPlayOnlineButton() {
  // In the safe area's top left corner, the Settings button's twin on the other side.
  ImGuiIO& io = ImGui::GetIO();
  const float scale = io.FontGlobalScale > 0 ? io.FontGlobalScale : 1.0f;
  const float margin = 12.0f * scale;
  const std::string caption = Tr("Play online");
  const glm::vec4 safe = Screen::safeArea();
  // The safe area is in fractions of the display with y upwards, ImGui's y runs down: a top edge
  // of 0.95 on a height of 1000 gives y = 50.
  const ImVec2 corner(io.DisplaySize.x * safe.x, io.DisplaySize.y * (1.0f - safe.w));
  ImFont* font = UIRenderer::FontForPixels(22.0f * scale);
  const float px = 22.0f * scale;
  const ImVec2 ts = font->CalcTextSizeA(px, 1e9f, 0.0f, caption.c_str());
  const ImVec2 size(ts.x + 2 * margin * 1.5f, std::max(kTargetHeight * scale, px * 2.2f));
  ImGui::SetNextWindowPos(ImVec2(corner.x + margin, corner.y + margin), ImGuiCond_Always,
                          ImVec2(0.0f, 0.0f));
  ImGui::SetNextWindowSize(size);
  // Without padding the button fills its window exactly. Begin reads the padding, so it can be
  // popped straight after.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin("##play-online-button", nullptr,
               ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoTitleBar |
                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
  ImGui::PopStyleVar();
  const bool clicked = ImGui::InvisibleButton("play-online", size);
  RecordControl("menu.online", caption);
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  // In the menu's blue: a way to play, like the side buttons.
  const ImU32 fill = ImGui::IsItemActive()    ? IM_COL32(30, 80, 150, 255)
                     : ImGui::IsItemHovered() ? IM_COL32(60, 128, 222, 255)
                                              : IM_COL32(41, 107, 199, 255);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, b, fill, 10.0f * scale);
  dl->AddText(font, px, ImVec2(a.x + (size.x - ts.x) * 0.5f, a.y + (size.y - ts.y) * 0.5f),
              IM_COL32(255, 255, 255, 255), caption.c_str());
  ImGui::End();
  return clicked;
}

RoomEntryChoice DrawRoomEntry(const RoomEntryView& view) {
  RoomEntryChoice choice = RoomEntryChoice::None;
  ControlBox box("online", Tr("Play online"), 4);
  if (box.Button("create", Tr("Create a room"), true, !view.busy)) choice = RoomEntryChoice::Create;
  // The field shows the code typed so far; in the page an input of its own lies over it, so that
  // a phone opens its keyboard (RoomCodeFieldRect).
  box.Button("code", view.code.empty() ? Tr("Room code") : view.code, false, !view.busy);
  // These calls give the last item's rectangle, so they must stay between the code button and
  // Join.
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  lastField = {a.x, a.y, b.x, b.y};
  lastFieldFrame = ImGui::GetFrameCount();
  if (box.Button("join", Tr("Join"), false, view.codeValid && !view.busy))
    choice = RoomEntryChoice::Join;
  if (box.Button("back", Tr("Back"))) choice = RoomEntryChoice::Back;
  return choice;
}

// One frame of grace lets the caller ask before the box is drawn again: drawn in frame 100, the
// field still answers in 101 and is all 0 from 102.
FieldRect RoomCodeFieldRect() {
  // Only while the box is drawn: a field of some frames ago is gone from the screen.
  return ImGui::GetFrameCount() - lastFieldFrame <= 1 ? lastField : FieldRect{};
}

RoomLobbyChoice DrawRoomLobby(const RoomLobbyView& view) {
  RoomLobbyChoice choice;
  // Share, the seats, then ready, difficulty, start and leave: five seats make 10 cells. A control
  // added below must be counted here.
  const int cells = 1 + static_cast<int>(view.seats.size()) + 4;
  ControlBox box("room", Tr("Room: ") + view.code, cells);
  if (box.Button("share", Tr(view.canShare ? "Share the link" : "Copy the link")))
    choice.kind = RoomLobbyChoice::Kind::Share;
  for (size_t i = 0; i < view.seats.size(); ++i) {
    const RoomSeatView& s = view.seats[i];
    std::string caption = Tr(s.side) + Tr(s.holder);
    if (s.number > 0) caption += " " + std::to_string(s.number);
    if (s.ready) caption += ", " + Tr("ready");
    // The id comes from the index, as the caption changes with holder and readiness.
    const std::string id = "seat" + std::to_string(i);
    // A free seat can be taken; the own seat is shown in blue.
    if (box.Button(id.c_str(), caption, s.mine, (s.free || s.mine) && !view.playing)) {
      choice.kind = RoomLobbyChoice::Kind::Seat;
      choice.seat = static_cast<int>(i);
    }
  }
  // A local copy, as the view is const; the choice says only that Ready was pressed, not the new
  // value.
  bool ready = view.ready;
  if (view.playing) {
    box.Button("ready", Tr("Ready") + ": " + Tr(ready ? "On" : "Off"), false, false);
  } else if (box.Toggle("ready", Tr("Ready"), ready)) {
    choice.kind = RoomLobbyChoice::Kind::Ready;
  }
  if (box.Button("difficulty", Tr("Difficulty: ") + Tr(view.difficulty), false,
                 view.host && !view.playing))
    choice.kind = RoomLobbyChoice::Kind::Difficulty;
  if (box.Button("start", Tr(view.host ? "Start the match" : "The host starts the match"), true,
                 view.host && !view.playing))
    choice.kind = RoomLobbyChoice::Kind::Start;
  // Offered during a match too, and tested last, so it overrides any earlier choice.
  if (box.Button("leave", Tr("Leave the room"))) choice.kind = RoomLobbyChoice::Kind::Leave;
  return choice;
}

}  // namespace fb::render

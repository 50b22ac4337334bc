#include "engine/render/PauseOverlay.h"

#include <algorithm>
#include <string>

#include <imgui.h>

#include "engine/camera/Camera.h"
#include "engine/render/Controls.h"
#include "engine/ui/Words.h"

namespace fb::render {

namespace {
glm::vec4 lastButton{0.0f};
int lastButtonFrame = -10;
}  // namespace

PauseChoice DrawPauseOverlay() {
  ImGuiIO& io = ImGui::GetIO();
  ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), io.DisplaySize,
                                                IM_COL32(0, 0, 0, 110));
  PauseChoice choice = PauseChoice::None;
  ControlBox box("pause", Tr("Paused"), 4, 300.0f);
  if (box.Button("continue", WithKey(Tr("Continue"), "Esc"), true)) choice = PauseChoice::Continue;
  if (box.Button("settings", Tr("Settings"))) choice = PauseChoice::Settings;
  if (box.Button("menu", Tr("Menu"))) choice = PauseChoice::Menu;
  if (box.Button("quit", Tr("Quit"))) choice = PauseChoice::Quit;
  return choice;
}

bool DrawPauseButton() {
  ImGuiIO& io = ImGui::GetIO();
  const float scale = io.FontGlobalScale > 0 ? io.FontGlobalScale : 1.0f;
  const float margin = 12.0f * scale;
  const float side = kTargetHeight * scale;
  // The safe area's bottom left corner (fractions from the screen's bottom left).
  const glm::vec4 safe = Screen::safeArea();
  const ImVec2 corner(io.DisplaySize.x * safe.x, io.DisplaySize.y * (1.0f - safe.y));
  ImGui::SetNextWindowPos(ImVec2(corner.x + margin, corner.y - margin), ImGuiCond_Always,
                          ImVec2(0.0f, 1.0f));
  ImGui::SetNextWindowSize(ImVec2(side, side));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin("##pause-button", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoFocusOnAppearing);
  ImGui::PopStyleVar(2);
  const bool clicked = ImGui::InvisibleButton("pause", ImVec2(side, side));
  RecordControl("hud.pause", Tr("Pause"));
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  // Dark and half clear, like the match display's own panels: the field shows through.
  const ImU32 fill = ImGui::IsItemActive()    ? IM_COL32(30, 34, 46, 230)
                     : ImGui::IsItemHovered() ? IM_COL32(58, 64, 84, 200)
                                              : IM_COL32(21, 24, 28, 150);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, b, fill, 10.0f * scale);
  const float barW = side * 0.14f, barH = side * 0.42f, gap = side * 0.12f;
  const ImVec2 mid((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
  for (float dx : {-gap * 0.5f - barW, gap * 0.5f})
    dl->AddRectFilled(ImVec2(mid.x + dx, mid.y - barH * 0.5f),
                      ImVec2(mid.x + dx + barW, mid.y + barH * 0.5f), IM_COL32(255, 255, 255, 235),
                      2.0f * scale);
  const ImVec2 k = io.DisplayFramebufferScale;
  lastButton = {a.x * k.x, (io.DisplaySize.y - b.y) * k.y, b.x * k.x,
                (io.DisplaySize.y - a.y) * k.y};
  lastButtonFrame = ImGui::GetFrameCount();
  ImGui::End();
  return clicked;
}

glm::vec4 PauseButtonRect() {
  return ImGui::GetCurrentContext() && ImGui::GetFrameCount() - lastButtonFrame <= 1
             ? lastButton
             : glm::vec4(0.0f);
}

}  // namespace fb::render

#include "engine/render/PauseOverlay.h"

#include <imgui.h>

#include "engine/render/Controls.h"
#include "engine/ui/Words.h"

namespace fb::render {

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

}  // namespace fb::render

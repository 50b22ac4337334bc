#include "engine/render/PauseOverlay.h"

#include <imgui.h>

namespace fb::render {

PauseChoice DrawPauseOverlay() {
  ImGuiIO& io = ImGui::GetIO();
  ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), io.DisplaySize,
                                                IM_COL32(0, 0, 0, 110));
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f),
                          ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  PauseChoice choice = PauseChoice::None;
  ImGui::Begin("Paused", nullptr,
               ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings);
  ImGui::TextUnformatted("The match is paused.");
  if (ImGui::Button("Continue (Esc)")) choice = PauseChoice::Continue;
  ImGui::SameLine();
  if (ImGui::Button("Settings")) choice = PauseChoice::Settings;
  ImGui::SameLine();
  if (ImGui::Button("Quit")) choice = PauseChoice::Quit;
  ImGui::End();
  return choice;
}

}  // namespace fb::render

#include "engine/render/SettingsPanel.h"

#include <algorithm>
#include <cstdio>

#include <imgui.h>

#include "engine/camera/Camera.h"

namespace fb::render {

namespace {
glm::vec4 lastButton{0.0f};
int lastButtonFrame = -10;
constexpr ImGuiWindowFlags kBoxFlags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                                       ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoSavedSettings;

}  // namespace

SettingsPanelResult DrawSettingsPanel(Settings& s) {
  ImGuiIO& io = ImGui::GetIO();
  SettingsPanelResult r;
  ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), io.DisplaySize,
                                                IM_COL32(0, 0, 0, 90));
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f),
                          ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::Begin("Settings", nullptr, kBoxFlags);
  ImGui::PushItemWidth(ImGui::GetFontSize() * 14);

  // The sliders show percent but keep fractions.
  float master = s.masterVolume * 100, effects = s.effectsVolume * 100;
  ImGui::TextUnformatted("Sound");
  if (ImGui::SliderFloat("Master volume", &master, 0, 100, "%.0f%%",
                         ImGuiSliderFlags_AlwaysClamp)) {
    s.masterVolume = master / 100;
    r.changed = true;
  }
  if (ImGui::SliderFloat("Effects volume", &effects, 0, 100, "%.0f%%",
                         ImGuiSliderFlags_AlwaysClamp)) {
    s.effectsVolume = effects / 100;
    r.changed = true;
  }
  auto box = [&](const char* label, bool& value) {
    if (ImGui::Checkbox(label, &value)) r.changed = r.clicked = true;
  };
  box("Mute (M)", s.muted);

  ImGui::Separator();
  ImGui::TextUnformatted("Picture");
  if (ImGui::SliderFloat("UI scale", &s.uiScale, Settings::kMinUiScale, Settings::kMaxUiScale,
                         "%.2f", ImGuiSliderFlags_AlwaysClamp))
    r.changed = true;
  box("Colour-blind palette", s.colourBlindPalette);
  box("Anti-aliasing", s.antiAliasing);
  box("Light shafts", s.lightShafts);
  // The 3D scene's resolution: chosen from the frame time, or pinned (the HUD stays sharp).
  bool automatic = !(s.renderScale > 0);
  if (ImGui::Checkbox("Automatic resolution", &automatic)) {
    s.renderScale = automatic ? 0.0f : 1.0f;
    r.changed = r.clicked = true;
  }
  if (!automatic) {
    float percent = s.renderScale * 100;
    if (ImGui::SliderFloat("Resolution", &percent, Settings::kMinRenderScale * 100, 100, "%.0f%%",
                           ImGuiSliderFlags_AlwaysClamp)) {
      s.renderScale = percent / 100;
      r.changed = true;
    }
  }
  box("Show frame time", s.showFrameTime);

  ImGui::Separator();
  ImGui::BeginDisabled(s.hintsSeen.empty());
  if (ImGui::Button("Show hints again")) {
    s.hintsSeen.clear();
    r.changed = r.clicked = true;
  }
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (ImGui::Button("Close")) r.closed = r.clicked = true;

  ImGui::PopItemWidth();
  ImGui::End();
  return r;
}

bool DrawSettingsButton() {
  ImGuiIO& io = ImGui::GetIO();
  const float margin = ImGui::GetFontSize();
  // In the safe area's top right corner, clear of a notch or the system's bars.
  const glm::vec4 safe = Screen::safeArea();
  const ImVec2 corner(io.DisplaySize.x * safe.z, io.DisplaySize.y * (1.0f - safe.w));
  ImGui::SetNextWindowPos(ImVec2(corner.x - margin, corner.y + margin), ImGuiCond_Always,
                          ImVec2(1.0f, 0.0f));
  ImGui::SetNextWindowBgAlpha(0.0f);
  ImGui::Begin("##settings-button", nullptr,
               kBoxFlags | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoBackground);
  // Big enough for a finger, in the colour of the menu's own buttons.
  ImGui::SetWindowFontScale(1.5f);
  ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(41, 46, 61, 255));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, IM_COL32(58, 64, 84, 255));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, IM_COL32(30, 34, 46, 255));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 8.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(margin, margin * 0.6f));
  const bool clicked = ImGui::Button("Settings");
  const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  const ImVec2 k = io.DisplayFramebufferScale;
  lastButton = {at.x * k.x, (io.DisplaySize.y - at.y - size.y) * k.y, (at.x + size.x) * k.x,
                (io.DisplaySize.y - at.y) * k.y};
  lastButtonFrame = ImGui::GetFrameCount();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(3);
  ImGui::End();
  return clicked;
}

glm::vec4 SettingsButtonRect() {
  return ImGui::GetCurrentContext() && ImGui::GetFrameCount() - lastButtonFrame <= 1
             ? lastButton
             : glm::vec4(0.0f);
}

void DrawFrameTime(float frameSeconds) {
  if (!(frameSeconds > 0)) return;
  char line[48];
  std::snprintf(line, sizeof line, "%.1f ms  %.0f FPS", frameSeconds * 1000.0f,
                1.0f / frameSeconds);
  const float pad = ImGui::GetFontSize() * 0.5f;
  ImGui::GetForegroundDrawList()->AddText(
      ImVec2(pad, ImGui::GetIO().DisplaySize.y - ImGui::GetFontSize() - pad),
      IM_COL32(255, 255, 255, 220), line);
}

void SetPanelScale(float scale) {
  ImGui::GetIO().FontGlobalScale = std::clamp(scale, Settings::kMinUiScale, Settings::kMaxUiScale);
}

}  // namespace fb::render

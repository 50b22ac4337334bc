#include "engine/render/SettingsPanel.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <imgui.h>

#include "engine/camera/Camera.h"
#include "engine/render/Controls.h"
#include "engine/render/UIRenderer.h"
#include "engine/ui/Words.h"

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
  ControlBox box("settings", Tr("Settings"), 13);
  // The sliders show percent but keep fractions.
  float master = s.masterVolume * 100, effects = s.effectsVolume * 100;
  if (box.Slider("masterVolume", Tr("Master volume"), master, 0, 100, "%.0f%%")) {
    s.masterVolume = master / 100;
    r.changed = true;
  }
  if (box.Slider("effectsVolume", Tr("Effects volume"), effects, 0, 100, "%.0f%%")) {
    s.effectsVolume = effects / 100;
    r.changed = true;
  }
  auto toggle = [&](const char* id, const std::string& caption, bool& value) {
    if (box.Toggle(id, caption, value)) r.changed = r.clicked = true;
  };
  toggle("muted", WithKey(Tr("Mute"), "M"), s.muted);
  toggle("vibration", Tr("Vibration"), s.vibration);
  if (box.Slider("uiScale", Tr("Text size"), s.uiScale, Settings::kMinUiScale,
                 Settings::kMaxUiScale, "%.2f"))
    r.changed = true;
  toggle("colourBlindPalette", Tr("Colour-blind palette"), s.colourBlindPalette);
  toggle("antiAliasing", Tr("Anti-aliasing"), s.antiAliasing);
  toggle("lightShafts", Tr("Light shafts"), s.lightShafts);
  // The 3D scene's resolution: chosen from the frame time, or pinned (the HUD stays sharp). One
  // slider for both: its lowest notch, below the smallest scale, is the automatic choice.
  {
    constexpr float kAutoNotch = Settings::kMinRenderScale * 100 - 5;
    float percent = s.renderScale > 0 ? s.renderScale * 100 : kAutoNotch;
    const std::string automatic = Tr("Auto");
    if (box.Slider("resolution", Tr("Resolution"), percent, kAutoNotch, 100,
                   percent < Settings::kMinRenderScale * 100 ? automatic.c_str() : "%.0f%%")) {
      const float scale = percent < Settings::kMinRenderScale * 100 ? 0.0f : percent / 100;
      // A drag within the automatic notch changes nothing.
      if (scale != s.renderScale) r.changed = true;
      s.renderScale = scale;
    }
  }
  toggle("showFrameTime", Tr("Show frame time"), s.showFrameTime);
  // Each press moves on to the next language and keeps it, the device's choice no longer.
  const std::vector<Language>& languages = Words::Languages();
  const Language now = Words::Current();
  if (box.Button("language", Tr("Language: ") + Words::NativeName(now))) {
    auto at = std::find(languages.begin(), languages.end(), now);
    const Language next =
        at == languages.end() || at + 1 == languages.end() ? languages.front() : *(at + 1);
    s.language = Words::Code(next);
    Words::SetCurrent(next);
    r.changed = r.clicked = true;
  }
  if (box.Button("hints", Tr("Show hints again"), false, !s.hintsSeen.empty())) {
    s.hintsSeen.clear();
    r.changed = r.clicked = true;
  }
  if (box.Button("close", WithKey(Tr("Close"), "Esc"), true)) r.closed = r.clicked = true;
  return r;
}

bool DrawSettingsButton() {
  ImGuiIO& io = ImGui::GetIO();
  const float scale = io.FontGlobalScale > 0 ? io.FontGlobalScale : 1.0f;
  const float margin = 12.0f * scale;
  const std::string caption = Tr("Settings");
  // In the safe area's top right corner, clear of a notch or the system's bars.
  const glm::vec4 safe = Screen::safeArea();
  const ImVec2 corner(io.DisplaySize.x * safe.z, io.DisplaySize.y * (1.0f - safe.w));
  ImFont* font = UIRenderer::FontForPixels(22.0f * scale);
  const float px = 22.0f * scale;
  const ImVec2 size(font->CalcTextSizeA(px, 1e9f, 0.0f, caption.c_str()).x + 2 * margin * 1.5f,
                    std::max(kTargetHeight * scale, px * 2.2f));
  ImGui::SetNextWindowPos(ImVec2(corner.x - margin, corner.y + margin), ImGuiCond_Always,
                          ImVec2(1.0f, 0.0f));
  ImGui::SetNextWindowSize(size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin("##settings-button", nullptr,
               kBoxFlags | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoBackground);
  ImGui::PopStyleVar();
  // In the colour of the menu's own buttons.
  const bool clicked = ImGui::InvisibleButton("settings", size);
  RecordControl("menu.settings", caption);
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  const ImU32 fill = ImGui::IsItemActive()    ? IM_COL32(30, 34, 46, 255)
                     : ImGui::IsItemHovered() ? IM_COL32(58, 64, 84, 255)
                                              : IM_COL32(41, 46, 61, 255);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, b, fill, 10.0f * scale);
  const ImVec2 ts = font->CalcTextSizeA(px, 1e9f, 0.0f, caption.c_str());
  dl->AddText(font, px, ImVec2(a.x + (size.x - ts.x) * 0.5f, a.y + (size.y - ts.y) * 0.5f),
              IM_COL32(255, 255, 255, 255), caption.c_str());
  const ImVec2 k = io.DisplayFramebufferScale;
  lastButton = {a.x * k.x, (io.DisplaySize.y - b.y) * k.y, b.x * k.x,
                (io.DisplaySize.y - a.y) * k.y};
  lastButtonFrame = ImGui::GetFrameCount();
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

#include "app/window/PlayerSettings.h"

#include <cstdio>

#include "engine/log/Log.h"
#include "engine/platform/Window.h"
#include "engine/render/Palette.h"
#include "engine/render/Renderer.h"
#include "engine/render/SettingsPanel.h"
#include "engine/ui/Words.h"

namespace fb::app {

void PlayerSettings::Load(const std::string& path, bool persist) {
  _path = path;
  _persist = persist && !path.empty();
  values = Settings{};
  if (path.empty()) return;
  std::string message;
  if (LoadSettings(path, values, message) == SettingsLoad::Damaged) {
    // A warning, not "fusebox: ...": that prefix on standard error is kept for what stops the
    // game, and the page ends itself on it. The defaults are in use and the game goes on.
    std::fprintf(stderr, "warning: %s\n", message.c_str());
    Log::Warning(message);
    platform::Window::PersistPrefPath();  // the defaults written in its place
  }
}

void PlayerSettings::Save() {
  if (!_persist) return;
  _dirty = false;
  std::string error;
  if (SaveSettings(_path, values, error)) {
    _saveFailureReported = false;
    platform::Window::PersistPrefPath();
    return;
  }
  if (_saveFailureReported) return;
  _saveFailureReported = true;
  std::fprintf(stderr, "warning: %s; settings changes last until the game closes\n", error.c_str());
  Log::Warning(error);
}

void PlayerSettings::Apply(render::Renderer& renderer) const {
  render::SetColourBlindPalette(values.colourBlindPalette);
  renderer.antiAliasing = values.antiAliasing;
  renderer.softShadows = true;
  renderer.lightShafts = values.lightShafts;
  render::SetPanelScale(values.uiScale);
  Language language = Words::Preferred(deviceLocales);
  if (!values.language.empty()) Words::FromCode(values.language, language);
  Words::SetCurrent(language);
}

void PlayerSettings::ToggleMute() {
  values.muted = !values.muted;
  Save();
}

bool PlayerSettings::Draw(bool onMenu, float frameSeconds) {
  bool clicked = false;
  if (values.showFrameTime) render::DrawFrameTime(frameSeconds);
  if (_open) {
    render::SettingsPanelResult r = render::DrawSettingsPanel(values);
    // Sliders change every frame of a drag: those are written when the box closes.
    if (r.changed) _dirty = true;
    if (r.closed) _open = false;
    if (_dirty && (r.clicked || r.closed)) Save();
    clicked = r.clicked;
  } else if (onMenu && render::DrawSettingsButton()) {
    _open = true;
    clicked = true;
  }
  return clicked;
}

}  // namespace fb::app

#pragma once
// PlayerSettings: the window's side of the settings: where the file lives, when it is read and
// written, and what each value changes in the renderer and the ImGui windows.
#include <string>
#include <vector>

#include "engine/settings/Settings.h"

namespace fb::render {
class Renderer;
}

namespace fb::app {

class PlayerSettings {
 public:
  // Reads `path` (empty: nothing is read or written, the defaults hold). A damaged file is
  // reported once on stderr and in the log. `persist` false keeps every change in memory only.
  void Load(const std::string& path, bool persist);
  // Writes the file now; a failure is reported once, not at every change.
  void Save();
  // Writes the file if a change is not written yet (at the end of the game).
  void SaveIfChanged() {
    if (_dirty) Save();
  }

  // What the values change outside the game: palette, smooth edges, text and panel scale.
  void Apply(render::Renderer& renderer) const;

  // ImGui, once a frame: the start menu's button (`onMenu`), the box while open, the frame time
  // when asked for. True when a control was clicked (for the click sound).
  bool Draw(bool onMenu, float frameSeconds);
  // The pause box asked for the settings.
  void OpenPanel() { _open = true; }
  bool panelOpen() const { return _open; }
  void ToggleMute();

  // The device's or browser's languages (most wanted first): the words' language while the
  // settings name none.
  std::vector<std::string> deviceLocales;

  Settings values;
  const std::string& path() const { return _path; }

 private:
  std::string _path;
  bool _persist = false;
  bool _open = false;
  bool _dirty = false;
  bool _saveFailureReported = false;
};

}  // namespace fb::app

#pragma once
// Controls: the boxes' buttons, switches and sliders, drawn like the game's own buttons (rounded,
// in the menu's colours, the HUD font) and big enough for a thumb: every control at least
// kTargetHeight tall with kTargetGap between neighbours at the default UI scale (window units,
// which are CSS pixels in a browser). A box lays its cells out in a grid that fits the screen: one
// column on a tall phone, as many as the height asks for on a wide one.
//
// Every control drawn records its rectangle (ControlRects), so tests and the page can check the
// sizes from the UI itself. Keys are named on captions ("Continue (Esc)") only while a keyboard
// is in use. Must run inside an ImGui frame.
#include <string>
#include <vector>

namespace fb::render {

constexpr float kTargetHeight = 48.0f;  // window units, at UI scale 1
constexpr float kTargetGap = 8.0f;      // window units between neighbouring targets

struct ControlRect {
  std::string id;        // the control's own name ("settings.close", "pause.menu")
  float x0, y0, x1, y1;  // window units, origin top left
  std::string caption;   // what it says, as drawn
};

// The controls drawn since the last ClearControlRects (once a frame, before the boxes).
void ClearControlRects();
const std::vector<ControlRect>& ControlRects();
// Records the last ImGui item as the control `id` saying `caption` (a control drawn outside a
// box).
void RecordControl(const std::string& id, const std::string& caption);

// The UI's size in window units (ImGui's display), for placing by a drawable's pixels.
float DisplayWidth();
float DisplayHeight();

// Whether the captions name their keys.
void SetKeyboardInUse(bool inUse);
bool KeyboardInUse();
// `caption` with " (key)" while a keyboard is in use.
std::string WithKey(const std::string& caption, const char* key);

// A box centred on the screen: a title over `cells` controls in a grid. Draw exactly `cells`
// controls between its construction and its destruction.
class ControlBox {
 public:
  ControlBox(const char* id, const std::string& title, int cells, float cellWidth = 340.0f);
  ~ControlBox();
  ControlBox(const ControlBox&) = delete;
  ControlBox& operator=(const ControlBox&) = delete;

  // A push button; `accent` draws it in the menu's blue (the box's main choice).
  bool Button(const char* id, const std::string& caption, bool accent = false, bool enabled = true);
  // A switch: the caption with its state word, blue while on. True when flipped.
  bool Toggle(const char* id, const std::string& caption, bool& value);
  // A slider over [lo, hi] showing `caption: value` (`format` prints the value, printf style);
  // the value stays within its limits. True while it changes.
  bool Slider(const char* id, const std::string& caption, float& value, float lo, float hi,
              const char* format);

  // The grid's shape, for tests: columns and rows.
  int columns() const { return _cols; }
  int rows() const { return _rows; }

 private:
  // Places the cursor at the next cell (of _cellW x _rowH).
  void NextCell();
  void Record(const char* id, const std::string& caption);

  std::string _prefix;
  int _cells = 0, _next = 0, _cols = 1, _rows = 1;
  float _scale = 1, _cellW = 0, _rowH = 0, _gap = 0, _top = 0, _pad = 0;
  int _pushedColours = 0, _pushedVars = 0;
};

}  // namespace fb::render

/*
 * Lays out and draws a centred modal-style box of large buttons, switches and sliders with Dear
 * ImGui. The constructor fits a grid to the display, pushes the styles and opens the window; each
 * control then claims the next cell, takes its input through an ImGui item, and stores its
 * rectangle in a list shared by the whole program. The destructor closes the window and undoes the
 * pushes, so a box must be destroyed in the same frame that built it. The list grows until it is
 * cleared, which is why clearing comes before the frame's boxes.
 */
#include "engine/render/Controls.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "engine/render/UIRenderer.h"
#include "engine/ui/Words.h"

namespace fb::render {

namespace {

std::vector<ControlRect> g_rects;
bool g_keyboard = true;

// The menu's own colours (the scene's button panels and its blue), so a box reads as the game's.
constexpr ImU32 kBoxBack = IM_COL32(16, 18, 26, 240);
constexpr ImU32 kPlain = IM_COL32(41, 46, 61, 255);
constexpr ImU32 kPlainHover = IM_COL32(58, 64, 84, 255);
constexpr ImU32 kPlainHeld = IM_COL32(30, 34, 46, 255);
constexpr ImU32 kBlue = IM_COL32(41, 107, 199, 255);
constexpr ImU32 kBlueHover = IM_COL32(60, 128, 222, 255);
constexpr ImU32 kBlueHeld = IM_COL32(30, 80, 150, 255);
constexpr ImU32 kGold = IM_COL32(255, 217, 77, 255);
constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kDim = IM_COL32(255, 255, 255, 110);

constexpr float kTitlePixels = 26.0f;
constexpr float kLabelPixels = 20.0f;
constexpr float kMinCellWidth = 160.0f;

// `text` in `font` at `size`, shrunk until it fits `room` across.
float FittedSize(ImFont* font, float size, const std::string& text, float room) {
  // The huge width limit and the zero wrap width measure the text as a single line.
  const float w = font->CalcTextSizeA(size, 1e9f, 0.0f, text.c_str()).x;
  // Width grows in proportion to size, so one division is enough: text 200 wide at size 20 in a
  // room of 150 comes out at 15. The test for w > 0 keeps empty text from dividing by zero when
  // the room is negative.
  return w > room && w > 0 ? size * room / w : size;
}

// Held wins over hovered, since a pressed control is normally under the pointer as well.
ImU32 Fill(bool accent, bool hovered, bool held) {
  if (accent) return held ? kBlueHeld : hovered ? kBlueHover : kBlue;
  return held ? kPlainHeld : hovered ? kPlainHover : kPlain;
}

}  // namespace

void ClearControlRects() { g_rects.clear(); }
const std::vector<ControlRect>& ControlRects() { return g_rects; }
// Reads the rectangle of the last submitted ImGui item, so call it before submitting another one.
void RecordControl(const std::string& id, const std::string& caption) {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  g_rects.push_back({id, a.x, a.y, b.x, b.y, caption});
}

float DisplayWidth() { return ImGui::GetIO().DisplaySize.x; }
float DisplayHeight() { return ImGui::GetIO().DisplaySize.y; }

void SetKeyboardInUse(bool inUse) { g_keyboard = inUse; }
bool KeyboardInUse() { return g_keyboard; }

std::string WithKey(const std::string& caption, const char* key) {
  return g_keyboard ? caption + " (" + key + ")" : caption;
}

ControlBox::ControlBox(const char* id, const std::string& title, int cells, float cellWidth)
    : _prefix(std::string(id) + "."), _cells(std::max(cells, 1)) {
  ImGuiIO& io = ImGui::GetIO();
  // A global scale of zero or less counts as 1; the font scale below divides by this value.
  _scale = io.FontGlobalScale > 0 ? io.FontGlobalScale : 1.0f;
  _rowH = kTargetHeight * _scale;
  _gap = kTargetGap * _scale;
  _pad = 12.0f * _scale;
  const float titlePx = kTitlePixels * _scale, labelPx = kLabelPixels * _scale;
  _top = _pad + titlePx * 1.5f;
  const float margin = 8.0f;
  // The floor of 1 keeps the sizes positive on a display smaller than its margins.
  const float roomW = std::max(io.DisplaySize.x - 2 * margin, 1.0f);
  const float roomH = std::max(io.DisplaySize.y - 2 * margin, 1.0f);
  // As many rows as the height holds, as many columns as that needs, as the width allows.
  const int rowsFit =
      std::max(1, static_cast<int>(std::floor((roomH - _top - _pad + _gap) / (_rowH + _gap))));
  // Rounds up. At scale 1 on an 800 x 400 display, roomH is 384 and rowsFit is floor(329 / 56) =
  // 5, so 8 cells need (8 + 4) / 5 = 2 columns.
  _cols = (_cells + rowsFit - 1) / rowsFit;
  auto widthFor = [&](int cols) {
    return (roomW - 2 * _pad - static_cast<float>(cols - 1) * _gap) / static_cast<float>(cols);
  };
  while (_cols > 1 && widthFor(_cols) < kMinCellWidth * _scale) --_cols;
  // Recomputed because columns may have been dropped for width. In the 800 x 400 example 8 cells
  // give 4 rows; on a display 360 wide two columns would be 156 each, under the minimum of 160, so
  // all 8 go in one column even if that is taller than the screen.
  _rows = (_cells + _cols - 1) / _cols;
  _cellW = std::max(std::min(cellWidth * _scale, widthFor(_cols)), 1.0f);
  const float boxW =
      2 * _pad + static_cast<float>(_cols) * _cellW + static_cast<float>(_cols - 1) * _gap;
  const float boxH =
      _top + static_cast<float>(_rows) * _rowH + static_cast<float>(_rows - 1) * _gap + _pad;

  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f),
                          ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  // A box taller than the screen scrolls.
  ImGui::SetNextWindowSize(ImVec2(std::min(boxW, roomW), std::min(boxH, roomH)));
  // Colours and variables are pushed before Begin because the window reads its background,
  // rounding and padding there. The two counts below must equal the number of pushes, or the
  // destructor leaves ImGui's style stacks unbalanced.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, kBoxBack);
  ImGui::PushStyleColor(ImGuiCol_Text, kWhite);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, kPlain);
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, kPlainHover);
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, kPlainHeld);
  ImGui::PushStyleColor(ImGuiCol_SliderGrab, kGold);
  ImGui::PushStyleColor(ImGuiCol_SliderGrabActive, IM_COL32(255, 236, 150, 255));
  _pushedColours = 7;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 18.0f * _scale);
  // Cell positions already include _pad, so the window adds no padding of its own.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 10.0f * _scale);
  // A slider is as tall as its text plus twice this padding, which makes it fill the row: (48 -
  // 20) / 2 = 14, and 20 + 2 * 14 = 48.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                      ImVec2(12.0f * _scale, std::max((_rowH - labelPx) * 0.5f, 0.0f)));
  ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, 28.0f * _scale);
  ImGui::PushStyleVar(ImGuiStyleVar_GrabRounding, 8.0f * _scale);
  ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 16.0f * _scale);
  _pushedVars = 8;
  ImGui::Begin(id, nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse);
  ImFont* font = UIRenderer::FontForPixels(labelPx);
  ImGui::PushFont(font);
  // The font's size already counts the global scale; the window's scale brings it to the label.
  ImGui::SetWindowFontScale(labelPx / (font->FontSize * _scale));

  ImFont* titleFont = UIRenderer::FontForPixels(titlePx);
  const ImVec2 at = ImGui::GetWindowPos();
  const float width = ImGui::GetWindowSize().x;
  const float size = FittedSize(titleFont, titlePx, title, width - 2 * _pad);
  const ImVec2 ts = titleFont->CalcTextSizeA(size, 1e9f, 0.0f, title.c_str());
  // Drawn straight into the draw list, so the title is no ImGui item and takes no cell.
  ImGui::GetWindowDrawList()->AddText(
      titleFont, size, ImVec2(at.x + (width - ts.x) * 0.5f, at.y + _pad + (titlePx - ts.y) * 0.3f),
      kGold, title.c_str());
}

ControlBox::~ControlBox() {
  // A cell left over keeps the box's height honest in the scroll range.
  ImGui::SetCursorPos(ImVec2(0, _top + static_cast<float>(_rows) * (_rowH + _gap) - _gap + _pad));
  // Moving the cursor alone does not extend the content; an item has to be submitted there. It
  // lies at the unclamped box height worked out in the constructor.
  ImGui::Dummy(ImVec2(1, 0));
  // The font was pushed inside the window, so it is popped before End; the styles were pushed
  // before Begin and are popped after it.
  ImGui::PopFont();
  ImGui::End();
  ImGui::PopStyleVar(_pushedVars);
  ImGui::PopStyleColor(_pushedColours);
}

void ControlBox::NextCell() {
  // Down the columns, so that related controls stay together in any grid.
  const int col = _next / _rows, row = _next % _rows;
  // With 4 rows, the control at index 5 lands in column 1, row 1: at scale 1 and cell width 340
  // that is x = 12 + 348 = 360, y = 51 + 56 = 107.
  ++_next;
  ImGui::SetCursorPos(ImVec2(_pad + static_cast<float>(col) * (_cellW + _gap),
                             _top + static_cast<float>(row) * (_rowH + _gap)));
}

void ControlBox::Record(const char* id, const std::string& caption) {
  RecordControl(_prefix + id, caption);
}

bool ControlBox::Button(const char* id, const std::string& caption, bool accent, bool enabled) {
  NextCell();
  const ImVec2 size(_cellW, _rowH);
  ImGui::BeginDisabled(!enabled);
  // The invisible button supplies only the input and the item rectangle; the visible shape is
  // painted over that rectangle afterwards.
  const bool clicked = ImGui::InvisibleButton(id, size);
  ImGui::EndDisabled();
  Record(id, caption);
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, b, Fill(accent, enabled && ImGui::IsItemHovered(), ImGui::IsItemActive()),
                    10.0f * _scale);
  ImFont* font = ImGui::GetFont();
  const float px = FittedSize(font, ImGui::GetFontSize(), caption, size.x - 24.0f * _scale);
  const ImVec2 ts = font->CalcTextSizeA(px, 1e9f, 0.0f, caption.c_str());
  dl->AddText(font, px, ImVec2(a.x + (size.x - ts.x) * 0.5f, a.y + (size.y - ts.y) * 0.5f),
              enabled ? kWhite : kDim, caption.c_str());
  return clicked && enabled;
}

bool ControlBox::Toggle(const char* id, const std::string& caption, bool& value) {
  NextCell();
  const ImVec2 size(_cellW, _rowH);
  const bool clicked = ImGui::InvisibleButton(id, size);
  // Flipped before recording and painting, so both already show the new state in the frame of the
  // click.
  if (clicked) value = !value;
  Record(id, caption + ": " + Tr(value ? "On" : "Off"));
  const ImVec2 a = ImGui::GetItemRectMin();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, ImGui::GetItemRectMax(),
                    Fill(value, ImGui::IsItemHovered(), ImGui::IsItemActive()), 10.0f * _scale);
  // The caption at the left, the state word at the right.
  const std::string state = value ? "On" : "Off";
  const std::string shownState = Tr(state);
  ImFont* font = ImGui::GetFont();
  const float inset = 14.0f * _scale;
  // Caption and state word are fitted together, with three spaces as their least distance, so they
  // share one size and do not run into each other.
  const float px =
      FittedSize(font, ImGui::GetFontSize(), caption + "   " + shownState, size.x - 2 * inset);
  const ImVec2 cs = font->CalcTextSizeA(px, 1e9f, 0.0f, caption.c_str());
  const ImVec2 ss = font->CalcTextSizeA(px, 1e9f, 0.0f, shownState.c_str());
  dl->AddText(font, px, ImVec2(a.x + inset, a.y + (size.y - cs.y) * 0.5f), kWhite, caption.c_str());
  dl->AddText(font, px, ImVec2(a.x + size.x - inset - ss.x, a.y + (size.y - ss.y) * 0.5f),
              value ? kWhite : kDim, shownState.c_str());
  return clicked;
}

bool ControlBox::Slider(const char* id, const std::string& caption, float& value, float lo,
                        float hi, const char* format) {
  NextCell();
  const ImVec2 size(_cellW, _rowH);
  // The caption goes into the slider's own text; a '%' in it would read as a conversion.
  std::string shown;
  // Only the caption is escaped: "Zoom 50%" becomes "Zoom 50%%", while the conversion in `format`
  // stays live for the value.
  for (char c : caption) shown += c == '%' ? std::string("%%") : std::string(1, c);
  shown += ": ";
  shown += format;
  ImGui::SetNextItemWidth(size.x);
  // The "##" prefix gives the slider an id without a visible label, which ImGui would otherwise
  // draw to its right.
  const std::string label = std::string("##") + id;
  const bool changed = ImGui::SliderFloat(label.c_str(), &value, lo, hi, shown.c_str(),
                                          ImGuiSliderFlags_AlwaysClamp);
  // The slider flag limits edits only; this also pulls in a value that arrived out of range. Such
  // a correction is not reported by the return value. Requires lo <= hi.
  value = std::clamp(value, lo, hi);
  Record(id, caption);
  return changed;
}

}  // namespace fb::render

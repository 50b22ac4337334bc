#include "engine/render/HintBanner.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include <imgui.h>

#include "engine/render/UIRenderer.h"
#include "engine/ui/Words.h"

namespace fb::render {

namespace {

// The widest part of the screen the band may take: a narrow (portrait) screen wraps the line.
constexpr float kWidestShare = 0.9f;

// The smallest the letters get to keep a long word on one line, and the tallest share of the
// screen the band takes.
constexpr float kSmallestShrink = 0.5f;
constexpr float kTallestShare = 0.5f;
constexpr const char* kEllipsis = "...";

struct Line {
  const char* begin;
  const char* end;
  float width;
  bool ellipsis = false;  // the message goes on beyond this, the last line shown
};

float WidestWord(ImFont* font, float size, const char* s, const char* end) {
  float widest = 0.0f;
  while (s < end) {
    while (s < end && *s == ' ') ++s;
    const char* e = s;
    while (e < end && *e != ' ') ++e;
    if (e > s) widest = std::max(widest, font->CalcTextSizeA(size, FLT_MAX, 0.0f, s, e).x);
    s = e;
  }
  return widest;
}

}  // namespace

float DrawHintBanner(const std::string& held, float opacity, float top) {
  opacity = std::clamp(opacity, 0.0f, 1.0f);
  if (held.empty() || opacity <= 0.0f) return std::max(top, 0.0f);
  const std::string text = Tr(held);
  ImGuiIO& io = ImGui::GetIO();
  // Large and crisp: from the HUD font at about a twentieth of the screen height, and no more
  // than a sixteenth of its width, so a tall screen does not get letters for a wide one.
  float size = std::max(18.0f, std::min(io.DisplaySize.y / 22.0f, io.DisplaySize.x / 16.0f)) *
               io.FontGlobalScale;
  const char* begin = text.c_str();
  const char* end = begin + text.size();
  // Padding around the text inside the band, and the room a line has within the band.
  auto padFor = [](float s) { return ImVec2(s * 0.8f, s * 0.4f); };
  auto roomFor = [&](float s) { return io.DisplaySize.x * kWidestShare - 2.0f * padFor(s).x; };
  ImFont* font = UIRenderer::FontForPixels(size);
  // Lines break between words; a word longer than a whole line shrinks the letters, to half
  // their size at most, and what still does not fit breaks within the word.
  const float widest = WidestWord(font, size, begin, end);
  if (widest > roomFor(size) && widest > 0.0f) {
    // Width and padding both grow with the size: solve widest * k = share * W - 1.6 * size * k.
    const float k = io.DisplaySize.x * kWidestShare / (widest + 1.6f * size);
    size *= std::max(k, kSmallestShrink);
    font = UIRenderer::FontForPixels(size);
  }
  const ImVec2 pad = padFor(size);
  const float room = std::max(roomFor(size), 1.0f);
  std::vector<Line> lines;
  for (const char* s = begin; s < end;) {
    while (s < end && *s == ' ') ++s;
    if (s >= end) break;
    const char* e = font->CalcWordWrapPositionA(size / font->FontSize, s, end, room);
    if (e <= s) {
      // Not even one letter fits: take one whole (UTF-8) letter anyway.
      e = s + 1;
      while (e < end && (static_cast<unsigned char>(*e) & 0xC0) == 0x80) ++e;
    }
    const char* shown = e;
    while (shown > s && shown[-1] == ' ') --shown;
    lines.push_back({s, shown, font->CalcTextSizeA(size, FLT_MAX, 0.0f, s, shown).x, false});
    s = e;
  }
  if (lines.empty()) return std::max(top, 0.0f);
  // No more lines than half the screen holds (and the room below `top`): a longer message ends
  // in "..." on its last line.
  const float tallest =
      std::min(io.DisplaySize.y * kTallestShare, io.DisplaySize.y - std::max(top, 0.0f) - pad.y);
  const size_t most =
      static_cast<size_t>(std::max(1.0f, std::floor((tallest - 2.0f * pad.y) / size)));
  if (lines.size() > most) {
    lines.resize(most);
    Line& last = lines.back();
    const float dots = font->CalcTextSizeA(size, FLT_MAX, 0.0f, kEllipsis).x;
    while (last.end > last.begin && last.width + dots > room) {
      do --last.end;
      while (last.end > last.begin && (static_cast<unsigned char>(*last.end) & 0xC0) == 0x80);
      last.width = font->CalcTextSizeA(size, FLT_MAX, 0.0f, last.begin, last.end).x;
    }
    last.ellipsis = true;
    last.width += dots;
  }
  float textWidth = 0.0f;
  for (const Line& l : lines) textWidth = std::max(textWidth, l.width);
  const float lineHeight = size;
  const float textHeight = lineHeight * static_cast<float>(lines.size());
  const ImVec2 centre(io.DisplaySize.x * 0.5f,
                      top >= 0.0f ? top + pad.y + textHeight * 0.5f : io.DisplaySize.y * 0.3f);
  const ImVec2 a(centre.x - textWidth * 0.5f - pad.x, centre.y - textHeight * 0.5f - pad.y);
  const ImVec2 b(centre.x + textWidth * 0.5f + pad.x, centre.y + textHeight * 0.5f + pad.y);
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  dl->AddRectFilled(a, b, IM_COL32(10, 12, 18, static_cast<int>(190 * opacity)), size * 0.5f);
  const ImU32 colour = IM_COL32(255, 240, 200, static_cast<int>(255 * opacity));
  float y = centre.y - textHeight * 0.5f;
  for (const Line& l : lines) {
    const float x = centre.x - l.width * 0.5f;
    dl->AddText(font, size, ImVec2(x, y), colour, l.begin, l.end);
    if (l.ellipsis)
      dl->AddText(font, size,
                  ImVec2(x + font->CalcTextSizeA(size, FLT_MAX, 0.0f, l.begin, l.end).x, y), colour,
                  kEllipsis);
    y += lineHeight;
  }
  return b.y;
}

}  // namespace fb::render

#include "engine/render/HintBanner.h"

#include <algorithm>
#include <cfloat>
#include <vector>

#include <imgui.h>

#include "engine/render/UIRenderer.h"
#include "engine/ui/Words.h"

namespace fb::render {

namespace {

// The widest part of the screen the band may take: a narrow (portrait) screen wraps the line.
constexpr float kWidestShare = 0.9f;

struct Line {
  const char* begin;
  const char* end;
  float width;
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
  // Lines break between words; a word longer than a whole line shrinks the letters instead.
  const float widest = WidestWord(font, size, begin, end);
  if (widest > roomFor(size) && widest > 0.0f) {
    // Width and padding both grow with the size: solve widest * k = share * W - 1.6 * size * k.
    const float k = io.DisplaySize.x * kWidestShare / (widest + 1.6f * size);
    size *= std::max(k, 0.05f);
    font = UIRenderer::FontForPixels(size);
  }
  const ImVec2 pad = padFor(size);
  const float room = std::max(roomFor(size), 1.0f);
  std::vector<Line> lines;
  for (const char* s = begin; s < end;) {
    while (s < end && *s == ' ') ++s;
    if (s >= end) break;
    const char* e = font->CalcWordWrapPositionA(size / font->FontSize, s, end, room);
    if (e <= s) e = s + 1;
    const char* shown = e;
    while (shown > s && shown[-1] == ' ') --shown;
    lines.push_back({s, shown, font->CalcTextSizeA(size, FLT_MAX, 0.0f, s, shown).x});
    s = e;
  }
  if (lines.empty()) return std::max(top, 0.0f);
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
    dl->AddText(font, size, ImVec2(centre.x - l.width * 0.5f, y), colour, l.begin, l.end);
    y += lineHeight;
  }
  return b.y;
}

}  // namespace fb::render

#include "engine/render/HintBanner.h"

#include <algorithm>

#include <imgui.h>

#include "engine/render/UIRenderer.h"

namespace fb::render {

void DrawHintBanner(const std::string& text, float opacity) {
  opacity = std::clamp(opacity, 0.0f, 1.0f);
  if (text.empty() || opacity <= 0.0f) return;
  ImGuiIO& io = ImGui::GetIO();
  // Large and crisp: from the HUD font at about a twentieth of the screen height.
  const float size = std::max(18.0f, io.DisplaySize.y / 22.0f) * io.FontGlobalScale;
  ImFont* font = UIRenderer::FontForPixels(size);
  const ImVec2 extent = font->CalcTextSizeA(size, 1e9f, 0.0f, text.c_str());
  const ImVec2 centre(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.3f);
  const ImVec2 pad(size * 0.8f, size * 0.4f);
  const ImVec2 a(centre.x - extent.x * 0.5f - pad.x, centre.y - extent.y * 0.5f - pad.y);
  const ImVec2 b(centre.x + extent.x * 0.5f + pad.x, centre.y + extent.y * 0.5f + pad.y);
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  dl->AddRectFilled(a, b, IM_COL32(10, 12, 18, static_cast<int>(190 * opacity)), size * 0.5f);
  dl->AddText(font, size, ImVec2(centre.x - extent.x * 0.5f, centre.y - extent.y * 0.5f),
              IM_COL32(255, 240, 200, static_cast<int>(255 * opacity)), text.c_str());
}

}  // namespace fb::render

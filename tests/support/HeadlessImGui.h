#pragma once
// An ImGui context for tests that draw without a window or GL: a 1280 x 720 display, a 60 Hz
// frame and no ini file. Only for test programs that link ImGui (the render tests).
#include <imgui.h>

namespace fbtest {

// Creates the context and makes it current; the caller destroys it (ImGui::DestroyContext).
// Bake the fonts (BuildFonts) before the first NewFrame, after loading any fonts of your own.
inline ImGuiContext* CreateHeadlessImGui() {
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(1280, 720);
  io.DeltaTime = 1.0f / 60.0f;
  io.IniFilename = nullptr;
  return context;
}

// Bakes the current context's font atlas; NewFrame asserts without one.
inline void BuildFonts() {
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
}

}  // namespace fbtest

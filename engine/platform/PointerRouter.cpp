#include "engine/platform/PointerRouter.h"

#include <algorithm>
#include <cfloat>
#include <utility>

#include <imgui.h>
#include <imgui_internal.h>

namespace fb::platform {

namespace {
constexpr int kLeftButton = 1;
}

bool ImGuiTakesPressAt(glm::vec2 p) {
  ImGuiContext* g = ImGui::GetCurrentContext();
  if (!g) return false;
  if (ImGui::GetTopMostPopupModal()) return true;
  // Between frames `Active` still says which windows were drawn; the padding is the same slack
  // ImGui gives a touch (and a resize edge) when it picks the hovered window.
  const ImVec2 at(p.x, p.y);
  for (ImGuiWindow* w : g->Windows) {
    if (!w->Active || w->Hidden || (w->Flags & ImGuiWindowFlags_NoMouseInputs)) continue;
    ImRect bb = w->OuterRectClipped;
    const bool fixed = w->Flags & (ImGuiWindowFlags_ChildWindow |
                                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoResize);
    bb.Expand(fixed || !g->IO.ConfigWindowsResizeFromEdges ? g->Style.TouchExtraPadding
                                                           : g->WindowsHoverPadding);
    if (bb.Contains(at)) return true;
  }
  return false;
}

PointerRouter::PointerRouter(Sink sink) : _sink(std::move(sink)) {
  if (!_sink) _sink = [](const PointerEvent& e) { Input::Push(e); };
}

void PointerRouter::SetSizes(glm::ivec2 window, glm::ivec2 drawable) {
  _window = glm::vec2(std::max(window.x, 1), std::max(window.y, 1));
  _drawable = glm::vec2(std::max(drawable.x, 1), std::max(drawable.y, 1));
}

glm::vec2 PointerRouter::FromWindowUnits(glm::vec2 p) const {
  glm::vec2 scale = _drawable / _window;
  return {p.x * scale.x, _drawable.y - p.y * scale.y};
}

glm::vec2 PointerRouter::FromFraction(glm::vec2 f) const {
  return {f.x * _drawable.x, (1.0f - f.y) * _drawable.y};
}

void PointerRouter::Emit(PointerEvent::Kind kind, glm::vec2 pixels) {
  _last = pixels;
  _sink({kind, pixels});
}

void PointerRouter::MouseDown(int button, glm::vec2 p, bool fromTouch, bool blocked) {
  if (!fromTouch && !_uiFingerDown) _uiTouch = false;
  if (fromTouch || button != kLeftButton || held() || blocked) return;
  _mouseDown = true;
  Emit(PointerEvent::Down, FromWindowUnits(p));
}

void PointerRouter::MouseUp(int button, glm::vec2 p, bool fromTouch) {
  if (fromTouch || button != kLeftButton || !_mouseDown) return;
  _mouseDown = false;
  Emit(PointerEvent::Up, FromWindowUnits(p));
}

void PointerRouter::MouseMove(glm::vec2 p, bool fromTouch) {
  if (!fromTouch && !_uiFingerDown) _uiTouch = false;
  if (fromTouch || _fingerDown) return;
  Emit(PointerEvent::Move, FromWindowUnits(p));
}

void PointerRouter::FingerDown(long long finger, glm::vec2 f, bool blocked) {
  if (!_uiFingerDown) {
    _uiTouch = true;
    _uiFingerDown = true;
    _uiPressed = true;
    _uiFinger = finger;
    _uiAt = f * _window;
  }
  if (held() || blocked) return;
  _fingerDown = true;
  _finger = finger;
  Emit(PointerEvent::Down, FromFraction(f));
}

void PointerRouter::FingerMove(long long finger, glm::vec2 f) {
  if (_uiFingerDown && finger == _uiFinger) _uiAt = f * _window;
  if (_fingerDown && finger == _finger) Emit(PointerEvent::Move, FromFraction(f));
}

void PointerRouter::FingerUp(long long finger, glm::vec2 f) {
  if (_uiFingerDown && finger == _uiFinger) {
    _uiFingerDown = false;
    _uiAt = f * _window;
  }
  if (!_fingerDown || finger != _finger) return;
  _fingerDown = false;
  Emit(PointerEvent::Up, FromFraction(f));
}

void PointerRouter::Release() {
  if (!held()) return;
  _mouseDown = false;
  _fingerDown = false;
  Emit(PointerEvent::Up, _last);
}

void PointerRouter::FeedImGui(ImGuiIO& io) {
  if (!_uiTouch) return;
  const bool down = _uiFingerDown || _uiPressed;
  const bool shown = down || _uiFedDown;
  _uiPressed = false;
  _uiFedDown = down;
  io.MousePos = shown ? ImVec2(_uiAt.x, _uiAt.y) : ImVec2(-FLT_MAX, -FLT_MAX);
  io.MouseDown[0] = down;
}

}  // namespace fb::platform

#include "engine/ui/UISystem.h"

#include <algorithm>

#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace fb {

namespace {

struct PointerState {
  Ref<Button> pressed;
  const Scene* scene = nullptr;
  uint64_t frame = ~uint64_t{0};
};

PointerState& State() {
  static PointerState s;
  return s;
}

struct Entry {
  RectTransform* rt;
  int sortOrder;
  size_t sequence;
};

void Walk(GameObject& go, int sortOrder, std::vector<Entry>& out) {
  if (!go.activeInHierarchy() || !go.IsAlive()) return;
  if (Canvas* c = go.GetComponent<Canvas>()) sortOrder = c->sortOrder;
  if (RectTransform* rt = go.GetComponent<RectTransform>())
    out.push_back({rt, sortOrder, out.size()});
  for (Transform* t : go.transform().children()) Walk(*t->gameObject(), sortOrder, out);
}

}  // namespace

void UISystem::CollectDrawList(const Scene& scene, std::vector<RectTransform*>& out) {
  std::vector<Entry> entries;
  for (GameObject* root : scene.roots()) Walk(*root, 0, entries);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.sortOrder < b.sortOrder; });
  out.clear();
  for (const Entry& e : entries) out.push_back(e.rt);
}

Button* UISystem::ButtonAt(const Scene& scene, const glm::vec2& pixels) {
  std::vector<RectTransform*> list;
  CollectDrawList(scene, list);
  for (size_t i = list.size(); i-- > 0;) {
    Button* b = list[i]->GetComponent<Button>();
    if (b && b->clickable() && list[i]->ScreenRect().Contains(pixels)) return b;
  }
  return nullptr;
}

void UISystem::ProcessPointer(Scene& scene) {
  PointerState& s = State();
  if (s.scene == &scene && s.frame == Time::frameCount) return;
  s.scene = &scene;
  s.frame = Time::frameCount;

  bool down = Input::GetMouseButtonDown(), up = Input::GetMouseButtonUp();
  if (!down && !up) return;
  glm::vec2 pos(Input::mousePosition());
  if (down) {
    if (s.pressed) s.pressed->_pressed = false;
    Button* b = ButtonAt(scene, pos);
    s.pressed = b;
    if (b) b->_pressed = true;
  }
  if (up) {
    Ref<Button> pressed = s.pressed;
    s.pressed = nullptr;
    if (!pressed) return;
    pressed->_pressed = false;
    if (pressed->clickable() && ButtonAt(scene, pos) == pressed.get()) pressed->onClick.Invoke();
  }
}

void UISystem::Reset() { State() = PointerState{}; }

}  // namespace fb

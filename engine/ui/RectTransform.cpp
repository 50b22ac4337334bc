#include "engine/ui/RectTransform.h"

#include <cmath>
#include <vector>

#include "engine/camera/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/HorizontalLayout.h"
#include "engine/ui/PortraitLayout.h"

namespace fb {

namespace {

struct Frame {
  RectTransform::Rect rect;
  glm::vec2 k;  // pixels per unit inside this rectangle
};

Frame ScreenFrame(float k) {
  return {
      {{0.0f, 0.0f}, {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())}},
      {k, k}};
}

Frame FrameOf(const RectTransform& rt);

// The placement in force: the PortraitLayout's in portrait, else the RectTransform's own.
struct Placement {
  glm::vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
};
Placement PlacementOf(const RectTransform& rt) {
  const PortraitLayout* p = rt.gameObject()->GetComponent<PortraitLayout>();
  if (p && p->enabled() && PortraitLayout::Portrait())
    return {p->anchorMin, p->anchorMax, p->pivot, p->anchoredPosition, p->sizeDelta};
  return {rt.anchorMin, rt.anchorMax, rt.pivot, rt.anchoredPosition, rt.sizeDelta};
}

// The parent rectangle of `go`'s RectTransform, and the container object it belongs to (null
// for the screen or a canvas).
Frame ParentFrame(const GameObject& go, const GameObject** container) {
  *container = nullptr;
  for (Transform* p = go.transform().parent(); p; p = p->parent()) {
    GameObject* o = p->gameObject();
    if (Canvas* c = o->GetComponent<Canvas>()) return ScreenFrame(c->scaleFactor());
    if (RectTransform* r = o->GetComponent<RectTransform>()) {
      *container = o;
      return FrameOf(*r);
    }
  }
  return ScreenFrame(1.0f);
}

glm::vec2 OwnSize(const RectTransform& rt, glm::vec2 kp) {
  return glm::abs(rt.sizeDelta * rt.scale) * kp;
}

bool PlacedByLayout(const RectTransform& rt, const GameObject& container, const Frame& parent,
                    Frame& out) {
  HorizontalLayout* layout = container.GetComponent<HorizontalLayout>();
  if (!layout || !layout->enabled()) return false;
  std::vector<const RectTransform*> row;
  bool found = false;
  for (Transform* t : container.transform().children()) {
    GameObject* o = t->gameObject();
    if (!o->IsAlive() || (!layout->includeInactive && !o->activeSelf())) continue;
    if (const RectTransform* r = o->GetComponent<RectTransform>()) {
      row.push_back(r);
      found |= r == &rt;
    }
  }
  if (!found) return false;
  glm::vec2 kp = parent.k;
  float total = 0;
  for (const RectTransform* r : row) total += OwnSize(*r, kp).x;
  total += layout->spacing * kp.x * static_cast<float>(row.size() - 1);
  float x = 0;
  switch (layout->childAlignment) {
    case HorizontalLayout::Alignment::Left: x = parent.rect.min.x + layout->padding * kp.x; break;
    case HorizontalLayout::Alignment::Center: x = parent.rect.center().x - total * 0.5f; break;
    case HorizontalLayout::Alignment::Right:
      x = parent.rect.max.x - layout->padding * kp.x - total;
      break;
  }
  for (const RectTransform* r : row) {
    glm::vec2 size = OwnSize(*r, kp);
    if (r == &rt) {
      float y = parent.rect.center().y - size.y * 0.5f;
      out.rect = {{x, y}, {x + size.x, y + size.y}};
      out.k = kp * glm::abs(rt.scale);
      return true;
    }
    x += size.x + layout->spacing * kp.x;
  }
  return false;
}

Frame FrameOf(const RectTransform& rt) {
  const GameObject& go = *rt.gameObject();
  if (Canvas* c = go.GetComponent<Canvas>()) return ScreenFrame(c->scaleFactor());
  const GameObject* container = nullptr;
  Frame parent = ParentFrame(go, &container);
  Frame out;
  if (container && PlacedByLayout(rt, *container, parent, out)) return out;

  if (rt.safeArea) {
    const glm::vec4 safe = Screen::safeArea();
    const glm::vec2 screen(static_cast<float>(Screen::width()),
                           static_cast<float>(Screen::height()));
    parent.rect.min = glm::max(parent.rect.min, glm::vec2(safe.x, safe.y) * screen);
    parent.rect.max =
        glm::max(parent.rect.min, glm::min(parent.rect.max, glm::vec2(safe.z, safe.w) * screen));
  }
  const Placement pl = PlacementOf(rt);
  glm::vec2 kp = parent.k;
  glm::vec2 aMin = parent.rect.min + parent.rect.size() * pl.anchorMin;
  glm::vec2 aMax = parent.rect.min + parent.rect.size() * pl.anchorMax;
  glm::vec2 reference = aMin + (aMax - aMin) * pl.pivot;
  glm::vec2 pivotPoint = reference + pl.anchoredPosition * kp;
  glm::vec2 size = glm::abs(((aMax - aMin) + pl.sizeDelta * kp) * rt.scale);
  out.rect.min = pivotPoint - size * pl.pivot;
  out.rect.max = out.rect.min + size;
  out.k = kp * glm::abs(rt.scale);
  return out;
}

}  // namespace

RectTransform::Rect RectTransform::ScreenRect() const { return FrameOf(*this).rect; }

glm::vec2 RectTransform::ScreenPivot() const {
  Rect r = ScreenRect();
  return r.min + r.size() * PlacementOf(*this).pivot;
}

bool PortraitLayout::Portrait() { return Screen::height() > Screen::width(); }

glm::vec2 RectTransform::pixelsPerUnit() const { return FrameOf(*this).k; }

glm::vec2 RectTransform::rectSize() const {
  Frame f = FrameOf(*this);
  glm::vec2 k = glm::max(f.k, glm::vec2(1e-6f));
  return f.rect.size() / k;
}

Canvas* RectTransform::canvas() const {
  for (const Transform* t = &gameObject()->transform(); t; t = t->parent())
    if (Canvas* c = t->gameObject()->GetComponent<Canvas>()) return c;
  return nullptr;
}

}  // namespace fb

#include "game/ui/UIFollowTarget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/core/Transform.h"
#include "engine/log/Log.h"
#include "engine/math/Math.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"

namespace fb {

namespace {

// The indicator's diagnostics print vectors with one decimal, unlike the log's usual form.
std::string Vec1(const glm::vec3& v) {
  char buf[160];  // three components of up to 40 digits each
  std::snprintf(buf, sizeof buf, "(%.1f, %.1f, %.1f)", static_cast<double>(v.x),
                static_cast<double>(v.y), static_cast<double>(v.z));
  return buf;
}

bool Finite(const glm::vec2& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

void UIFollowTarget::Awake() {
  rt = GetComponent<RectTransform>();
  CalculateLimits();
  mainCamera = Camera::main();
}

void UIFollowTarget::CalculateLimits() {
  Canvas* found = nullptr;
  for (Transform* t = &transform(); t && !found; t = t->parent())
    found = t->gameObject()->GetComponent<Canvas>();
  if (found) {
    canvas = found->gameObject();
    const glm::vec2 size = found->size();
    screeWidth = size.x;
    screenHeight = size.y;
  }
  if (logSize) Log::Info(ToText(screeWidth) + " " + ToText(screenHeight));
}

void UIFollowTarget::Update() {
  // Only a drawn frame shows it (its diagnostics, when asked for, come every frame).
  if (!Time::frameDrawn && !log) return;
  if (!target || !player) return;
  // Without a camera or a canvas size there is nothing to place against.
  if (!mainCamera || !rt || !(screeWidth > 0.0f) || !(screenHeight > 0.0f)) return;
  const float W = screeWidth;
  const float H = screenHeight;
  const glm::vec3 targetPos = target->transform().position();

  glm::vec3 d = targetPos - player->transform().position();
  d.y = 0.0f;
  d = math::Normalized(d);
  direction = d;

  // Into screen terms: undo the camera's heading, then x is right and z is up.
  const float psi = math::HeadingDegrees(mainCamera->transform().rotation());
  const glm::vec3 turned = math::Euler(0.0f, -psi, 0.0f) * d;
  const glm::vec2 s(turned.x, turned.z);

  // Where the ray from the centre along s meets the border. A straight sideways ray always
  // meets a side border (k would say "top" on a wide canvas and divide by zero), and a zero
  // direction meets no border at all.
  const float k = s.y != 0.0f ? s.x / s.y : 1.0f;
  const float A = W / H;
  const bool edgeKnown = s.x != 0.0f || s.y != 0.0f;
  const bool useTopBottom = s.y != 0.0f && std::fabs(k) < A;
  float m = 0.0f;
  glm::vec2 E(0.0f);
  if (edgeKnown) {
    m = useTopBottom ? std::fabs((H / 2.0f) / s.y) : std::fabs((W / 2.0f) / s.x);
    E = glm::vec2(m * s.x, m * s.y);
  }
  if (log) {
    Log::Info("Aspects " + ToText(A) + " " + ToText(k));
    Log::Info(std::string(useTopBottom ? "Here1 " : "Here2 ") + ToText(m) + " " + ToText(E.x) +
              " " + ToText(E.y));
    Log::Info("Dir " + Vec1(100.0f * glm::vec3(s.x, s.y, s.y)) + " " + ToText(E.x) + " " +
              ToText(E.y));
  }

  const glm::vec3 v = mainCamera->WorldToViewportPoint(targetPos);
  glm::vec2 P((v.x - 0.5f) * W, (v.y - 0.5f) * H);
  if (log) {
    const glm::vec3 screen = mainCamera->WorldToScreenPoint(targetPos);
    Log::Info(Vec1(glm::vec3(v.x - 0.5f, v.y - 0.5f, v.z - 0.5f)) + " " + Vec1(screen));
    Log::Info(Vec1(glm::vec3(P.x, P.y, 0.0f)) + " " +
              Vec1(screen - glm::vec3(W / 2.0f, H / 2.0f, 0.0f)));
  }

  const float D = std::sqrt(W * W + H * H);
  // A target in the camera's own plane projects to no finite point: count it as far away.
  const float L = Finite(P) ? glm::length(P) : math::kMaxFloat;
  if (log) Log::Info("Here " + ToText(L) + " " + ToText(D / 2.0f));
  if (L > D / 2.0f && !edgeKnown) return;  // nothing to point along: keep the last placement
  if (L > D) {
    P = E;
  } else if (L > D / 2.0f) {
    const float f = 2.0f * (L / D - 0.5f);
    P = (P / L) * (D / 2.0f) * (1.0f - f) + E * f;
  }

  const float hx = W / 2.0f - kMargin;
  const float hy = H / 2.0f - kMargin;
  if (P.x > hx) P.x = hx;
  if (P.x < -hx) P.x = -hx;
  if (P.y > hy) P.y = hy;
  if (P.y < -hy) P.y = -hy;
  P = KeepClear(P, hx, hy);

  // The graphic points right when unturned; a corner counts as top or bottom.
  if (P.y == hy) {
    rt->scale = glm::vec2(1.0f, 1.0f);
    rt->rotation = 90.0f;
  } else if (P.y == -hy) {
    rt->scale = glm::vec2(1.0f, 1.0f);
    rt->rotation = -90.0f;
  } else {
    rt->rotation = 0.0f;
    rt->scale = P.x < hx / 2.0f ? glm::vec2(-1.0f, 1.0f) : glm::vec2(1.0f, 1.0f);
  }
  if (log) Log::Info("Pos " + Vec1(glm::vec3(P.x, P.y, 0.0f)));
  rt->anchoredPosition = P;
}

glm::vec2 UIFollowTarget::KeepClear(glm::vec2 P, float hx, float hy) const {
  if (keepOut.empty()) return P;
  const Canvas* c = canvas ? canvas->GetComponent<Canvas>() : nullptr;
  if (!c || !(c->scaleFactor() > 0.0f)) return P;
  const float unit = 1.0f / c->scaleFactor();
  const glm::vec2 centre(screeWidth / 2.0f, screenHeight / 2.0f);
  // Half the indicator, whichever way it is turned.
  const glm::vec2 own = rt->ScreenRect().size() * unit;
  const float half = std::max(own.x, own.y) / 2.0f + kKeepOutGap;
  const bool onTopOrBottom = std::fabs(P.y) == hy;
  const bool onSide = !onTopOrBottom && std::fabs(P.x) == hx;
  // Moving out of one rectangle may land in a neighbour: a few rounds settle it.
  for (size_t round = 0; round <= keepOut.size(); ++round) {
    bool moved = false;
    for (const Ref<RectTransform>& r : keepOut) {
      if (!r || !r->isActiveAndEnabled()) continue;
      const RectTransform::Rect px = r->ScreenRect();
      const glm::vec2 lo = px.min * unit - centre - half, hi = px.max * unit - centre + half;
      if (!(P.x > lo.x && P.x < hi.x && P.y > lo.y && P.y < hi.y)) continue;
      // Ways out: along the border the indicator sits on, else any side.
      glm::vec2 ways[4];
      int n = 0;
      if (!onSide) ways[n++] = {lo.x, P.y}, ways[n++] = {hi.x, P.y};
      if (!onTopOrBottom) ways[n++] = {P.x, lo.y}, ways[n++] = {P.x, hi.y};
      const glm::vec2* best = nullptr;
      for (int i = 0; i < n; ++i) {
        const glm::vec2& w = ways[i];
        if (std::fabs(w.x) > hx || std::fabs(w.y) > hy) continue;
        if (!best || glm::length(w - P) < glm::length(*best - P)) best = &ways[i];
      }
      if (!best) continue;  // no room on this border: cover it rather than leave the margin
      P = *best;
      moved = true;
    }
    if (!moved) break;
  }
  return P;
}

}  // namespace fb

#include "engine/render/UIRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <imgui.h>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/render/Palette.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/Words.h"

namespace fb::render {

namespace {

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The HUD font is baked at two sizes: labels are drawn from the nearest one at or above their
// size (a glyph shrunk a little stays crisp; one blown up blurs, one shrunk a lot shimmers).
constexpr float kHudSmallPixels = 32.0f;
constexpr float kHudLargePixels = 88.0f;
constexpr float kPi = 3.14159265f;

ImFont* g_hudSmall = nullptr;
ImFont* g_hudLarge = nullptr;

// The HUD font for text of `pixels` on screen, if it belongs to the current ImGui context's atlas
// (a context made after the fonts were loaded has its own), else ImGui's current font.
ImFont* HudFont(float pixels = kHudLargePixels) {
  ImFont* want = pixels <= kHudSmallPixels * 1.25f ? g_hudSmall : g_hudLarge;
  if (want && ImGui::GetIO().Fonts->Fonts.contains(want)) return want;
  return ImGui::GetFont();
}

using Poly = std::vector<glm::vec2>;  // convex, pixels relative to the rectangle's bottom left
struct Piece {
  Poly poly;
  glm::vec4 tint{1.0f};  // multiplies the image's colour (details of icons, glow of rays)
};

Poly Rect(float x0, float y0, float x1, float y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

Poly Ellipse(glm::vec2 c, glm::vec2 r, int n = 40) {
  Poly p;
  for (int i = 0; i < n; ++i) {
    float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(n);
    p.push_back(c + glm::vec2(std::cos(a) * r.x, std::sin(a) * r.y));
  }
  return p;
}

Poly RoundedRect(float w, float h, float radius) {
  radius = std::min({radius, w * 0.5f, h * 0.5f});
  Poly p;
  const glm::vec2 corners[4] = {
      {w - radius, radius}, {w - radius, h - radius}, {radius, h - radius}, {radius, radius}};
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i <= 6; ++i) {
      float a = (static_cast<float>(c) - 1.0f + static_cast<float>(i) / 6.0f) * kPi * 0.5f;
      p.push_back(corners[c] + glm::vec2(std::cos(a), std::sin(a)) * radius);
    }
  return p;
}

// A quad along the segment a-b, `width` across.
Poly Bar(glm::vec2 a, glm::vec2 b, float width) {
  glm::vec2 d = b - a;
  float len = glm::length(d);
  if (len < 1e-4f) return {};
  glm::vec2 n = glm::vec2(-d.y, d.x) / len * (width * 0.5f);
  return {a - n, b - n, b + n, a + n};
}

// The convex pieces of a sprite in a w x h rectangle.
std::vector<Piece> SpritePieces(const std::string& sprite, float w, float h) {
  const float m = std::min(w, h);
  const glm::vec2 c(w * 0.5f, h * 0.5f);
  std::vector<Piece> out;
  auto add = [&](Poly p, float shade = 1.0f) {
    if (p.size() >= 3) out.push_back({std::move(p), glm::vec4(shade, shade, shade, 1.0f)});
  };
  auto addTinted = [&](Poly p, glm::vec4 tint) {
    if (p.size() >= 3) out.push_back({std::move(p), tint});
  };
  auto figure = [&]() {
    add(Ellipse({c.x, h * 0.74f}, glm::vec2(m * 0.17f)));
    add({{w * 0.5f - m * 0.26f, h * 0.08f},
         {w * 0.5f + m * 0.26f, h * 0.08f},
         {w * 0.5f + m * 0.17f, h * 0.52f},
         {w * 0.5f - m * 0.17f, h * 0.52f}});
  };
  if (sprite == "circle") {
    add(Ellipse(c, c));
  } else if (sprite == "ring") {
    // Ring segments as quads; the caller draws rings as strokes unless they are cut horizontally.
    const int n = 48;
    for (int i = 0; i < n; ++i) {
      float a0 = 2 * kPi * static_cast<float>(i) / n, a1 = 2 * kPi * static_cast<float>(i + 1) / n;
      glm::vec2 u0(std::cos(a0), std::sin(a0)), u1(std::cos(a1), std::sin(a1));
      add({c + u0 * c * 0.72f, c + u0 * c, c + u1 * c, c + u1 * c * 0.72f});
    }
  } else if (sprite == "panel") {
    // Rounded like a card, but a full-screen backdrop keeps nearly square corners.
    add(RoundedRect(w, h, std::min(m * 0.12f, 28.0f)));
  } else if (sprite == "arrow") {
    add({{w * 0.45f, 0}, {w, h * 0.5f}, {w * 0.45f, h}});
    add(Rect(0, h * 0.32f, w * 0.46f, h * 0.68f));
  } else if (sprite == "icon-kid") {
    figure();
  } else if (sprite == "icon-maniac") {
    figure();
    add(Bar({w * 0.66f, h * 0.3f}, {w * 0.92f, h * 0.9f}, m * 0.08f), 0.55f);
  } else if (sprite == "icon-generator") {
    add(Rect(w * 0.12f, h * 0.15f, w * 0.88f, h * 0.78f));
    add({{w * 0.56f, h * 0.72f}, {w * 0.36f, h * 0.44f}, {w * 0.5f, h * 0.44f}}, 0.25f);
    add({{w * 0.5f, h * 0.48f}, {w * 0.64f, h * 0.48f}, {w * 0.44f, h * 0.2f}}, 0.25f);
  } else if (sprite == "icon-exit") {
    add(Rect(w * 0.2f, h * 0.08f, w * 0.8f, h * 0.92f));
    add(Rect(w * 0.3f, h * 0.08f, w * 0.7f, h * 0.82f), 0.3f);
  } else if (sprite == "icon-clock") {
    add(Ellipse(c, glm::vec2(m * 0.46f)));
    add(Ellipse(c, glm::vec2(m * 0.36f)), 0.2f);
    add(Bar(c, c + glm::vec2(0, m * 0.28f), m * 0.08f));
    add(Bar(c, c + glm::vec2(m * 0.2f, 0), m * 0.08f));
  } else if (sprite == "marker") {
    // The player's own mark: a bright wedge pointing down at the head, on a dark rim that keeps
    // it apart from any ground or figure.
    add({{w * 0.5f, 0}, {w, h}, {0, h}}, 0.12f);
    add({{w * 0.5f, h * 0.2f}, {w * 0.84f, h * 0.88f}, {w * 0.16f, h * 0.88f}});
  } else if (sprite == "icon-cage") {
    for (int i = 0; i < 5; ++i) {
      float x = w * (0.14f + 0.18f * static_cast<float>(i));
      add(Rect(x - m * 0.03f, h * 0.1f, x + m * 0.03f, h * 0.9f));
    }
    add(Rect(w * 0.08f, h * 0.84f, w * 0.92f, h * 0.94f));
    add(Rect(w * 0.08f, h * 0.06f, w * 0.92f, h * 0.16f));
  } else if (sprite == "lines-loose") {
    // A defeat: cold streaks falling behind the word.
    const glm::vec4 cold(0.55f, 0.62f, 0.78f, 0.4f);
    for (int i = 0; i < 14; ++i) {
      float x = w * (0.04f + 0.92f * static_cast<float>(i) / 13.0f);
      float top = h * (0.95f - 0.25f * static_cast<float>((i * 5) % 4) / 3.0f);
      float len = h * (0.45f + 0.15f * static_cast<float>((i * 3) % 3));
      addTinted(Bar({x, top}, {x - len * 0.25f, std::max(0.0f, top - len)}, m * 0.035f), cold);
    }
  } else if (sprite.rfind("lines", 0) == 0) {
    // A victory: a warm burst of rays from the centre, long and short in turn.
    const glm::vec4 warm(1.0f, 0.86f, 0.4f, 0.5f);
    for (int i = 0; i < 20; ++i) {
      float a = 2 * kPi * static_cast<float>(i) / 20.0f, da = kPi / 48.0f;
      glm::vec2 r = c * (i % 2 ? 0.78f : 1.0f);
      addTinted({c + glm::vec2(std::cos(a - da), std::sin(a - da)) * r * 0.2f,
                 c + glm::vec2(std::cos(a - da * 2), std::sin(a - da * 2)) * r,
                 c + glm::vec2(std::cos(a + da * 2), std::sin(a + da * 2)) * r,
                 c + glm::vec2(std::cos(a + da), std::sin(a + da)) * r * 0.2f},
                warm);
    }
  } else {
    add(Rect(0, 0, w, h));
  }
  return out;
}

// Keeps the part of a convex polygon where dot(n, p) <= d.
void ClipHalf(Poly& poly, glm::vec2 n, float d) {
  if (poly.empty()) return;
  Poly out;
  for (size_t i = 0; i < poly.size(); ++i) {
    glm::vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
    float da = glm::dot(n, a) - d, db = glm::dot(n, b) - d;
    if (da <= 0) out.push_back(a);
    if ((da < 0 && db > 0) || (da > 0 && db < 0)) out.push_back(a + (b - a) * (da / (da - db)));
  }
  poly.swap(out);
}

// Cuts the pieces to the fill: horizontal keeps the left part, radial a clockwise sweep from the
// top, split into quarter wedges so that every cut stays convex.
std::vector<Piece> ApplyFill(std::vector<Piece> pieces, Image::FillMethod method, float fill,
                             float w, float h) {
  if (method == Image::FillMethod::None || fill >= 1.0f) return pieces;
  std::vector<Piece> out;
  if (method == Image::FillMethod::Horizontal) {
    for (Piece& p : pieces) {
      ClipHalf(p.poly, {1, 0}, fill * w);
      if (p.poly.size() >= 3) out.push_back(std::move(p));
    }
    return out;
  }
  glm::vec2 c(w * 0.5f, h * 0.5f);
  float total = fill * 2 * kPi;
  for (float a0 = 0; a0 < total - 1e-5f; a0 += kPi * 0.5f) {
    float a1 = std::min(total, a0 + kPi * 0.5f);
    glm::vec2 u0(std::sin(a0), std::cos(a0)), u1(std::sin(a1), std::cos(a1));
    for (const Piece& src : pieces) {
      Piece p = src;
      // Clockwise of u0 and counter-clockwise of u1, about the centre.
      ClipHalf(p.poly, {-u0.y, u0.x}, glm::dot(glm::vec2(-u0.y, u0.x), c));
      ClipHalf(p.poly, {u1.y, -u1.x}, glm::dot(glm::vec2(u1.y, -u1.x), c));
      if (p.poly.size() >= 3) out.push_back(std::move(p));
    }
  }
  return out;
}

struct ToImGui {
  float height;  // drawable height in pixels
  ImVec2 scale;  // pixels per ImGui unit
  ImVec2 operator()(glm::vec2 px) const { return {px.x / scale.x, (height - px.y) / scale.y}; }
};

// Places a rectangle-local point on screen: mirrored and turned about the pivot.
struct Placement {
  glm::vec2 min, pivot;
  glm::vec2 mirror{1, 1};
  float cosA = 1, sinA = 0;
  glm::vec2 operator()(glm::vec2 local) const {
    glm::vec2 r = (min + local - pivot) * mirror;
    return pivot + glm::vec2(r.x * cosA - r.y * sinA, r.x * sinA + r.y * cosA);
  }
};

// Every UI colour goes through the player's palette.
ImU32 Color(glm::vec4 c) {
  c = DrawnColour(c);
  return ImGui::ColorConvertFloat4ToU32(ImVec4(c.x, c.y, c.z, c.w));
}

void DrawPieces(ImDrawList* dl, const std::vector<Piece>& pieces, const Placement& place,
                const ToImGui& to, glm::vec4 color) {
  // Anti-aliased fringes show as seams where cut pieces meet; smooth edges only for whole shapes.
  ImDrawListFlags saved = dl->Flags;
  if (pieces.size() > 2) dl->Flags &= ~ImDrawListFlags_AntiAliasedFill;
  std::vector<ImVec2> pts;
  for (const Piece& p : pieces) {
    pts.clear();
    for (glm::vec2 v : p.poly) pts.push_back(to(place(v)));
    // ImGui wants clockwise polygons on its y-down screen for its anti-aliasing.
    float area = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
      const ImVec2 &a = pts[i], &b = pts[(i + 1) % pts.size()];
      area += a.x * b.y - b.x * a.y;
    }
    if (area < 0) std::reverse(pts.begin(), pts.end());
    glm::vec4 c = color * p.tint;
    dl->AddConvexPolyFilled(pts.data(), static_cast<int>(pts.size()), Color(c));
  }
  dl->Flags = saved;
}

void DrawRing(ImDrawList* dl, glm::vec2 w_h, float fill, bool radial, const Placement& place,
              const ToImGui& to, glm::vec4 color) {
  float r = std::min(w_h.x, w_h.y) * 0.5f;
  float thickness = r * 0.28f;
  glm::vec2 c = w_h * 0.5f;
  float sweep = radial ? fill * 2 * kPi : 2 * kPi;
  if (sweep <= 0) return;
  int n = std::max(8, static_cast<int>(64 * sweep / (2 * kPi)));
  std::vector<ImVec2> pts;
  for (int i = 0; i <= n; ++i) {
    float a = sweep * static_cast<float>(i) / static_cast<float>(n);
    glm::vec2 local = c + glm::vec2(std::sin(a), std::cos(a)) * (r - thickness * 0.5f);
    pts.push_back(to(place(local)));
  }
  bool closed = sweep >= 2 * kPi - 1e-4f;
  if (closed) pts.pop_back();
  dl->AddPolyline(pts.data(), static_cast<int>(pts.size()), Color(color),
                  closed ? ImDrawFlags_Closed : 0, thickness / to.scale.y);
}

void DrawImage(ImDrawList* dl, const Image& img, const RectTransform& rt, const Button* button,
               const ToImGui& to) {
  RectTransform::Rect rect = rt.ScreenRect();
  glm::vec2 size = rect.size();
  Placement place;
  place.min = rect.min;
  place.pivot = rt.ScreenPivot();
  if (!img.followTarget.IsEmpty()) {
    glm::vec2 p;
    if (!img.FollowScreenPoint(p)) return;
    place.min = p - size * 0.5f;
    place.pivot = p;
  }
  if (size.x <= 0 || size.y <= 0) return;
  place.mirror = {rt.scale.x < 0 ? -1.0f : 1.0f, rt.scale.y < 0 ? -1.0f : 1.0f};
  float a = rt.rotation * kPi / 180.0f;
  place.cosA = std::cos(a);
  place.sinA = std::sin(a);

  glm::vec4 color = img.color;
  if (button && button->pressed())
    color = glm::vec4(glm::vec3(color) * 0.65f, color.w);
  else if (button && !button->interactable)
    color = glm::vec4(glm::vec3(color) * 0.6f, color.w * 0.7f);
  if (color.w <= 0.003f) return;

  float fill = img.drawnFill();
  if (img.fillMethod != Image::FillMethod::None && fill <= 0) return;
  if (img.sprite == "ring" && img.fillMethod != Image::FillMethod::Horizontal) {
    DrawRing(dl, size, fill, img.fillMethod == Image::FillMethod::Radial, place, to, color);
    return;
  }
  DrawPieces(
      dl, ApplyFill(SpritePieces(img.sprite, size.x, size.y), img.fillMethod, fill, size.x, size.y),
      place, to, color);
}

void DrawText(ImDrawList* dl, const Text& t, const RectTransform& rt, const ToImGui& to) {
  if (t.text.empty() || t.color.w <= 0.003f) return;
  // The scene and the game hold their own words; the player reads the chosen language's.
  const std::string text = Tr(t.text);
  RectTransform::Rect rect = rt.ScreenRect();
  float px = t.fontSize * rt.pixelsPerUnit().y;
  if (px < 1.0f) return;
  ImFont* font = HudFont(px);
  float size = px / to.scale.y;
  ImU32 col = Color(t.color);
  ImU32 shadowCol = Color({0.0f, 0.0f, 0.0f, 0.45f * t.color.w});
  const float shadow = std::max(1.0f, size * 0.045f);
  // Lines one by one so that each is aligned on its own.
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  float lineH = size * 1.15f;
  float totalH = lineH * static_cast<float>(lines.size());
  ImVec2 topLeft = to({rect.min.x, rect.max.y});
  ImVec2 bottomRight = to({rect.max.x, rect.min.y});
  float y = (topLeft.y + bottomRight.y) * 0.5f - totalH * 0.5f + (lineH - size) * 0.5f;
  for (const std::string& line : lines) {
    ImVec2 ts = font->CalcTextSizeA(size, 1e9f, 0.0f, line.c_str());
    float x = topLeft.x;
    if (t.alignment == Text::Alignment::Center)
      x = (topLeft.x + bottomRight.x - ts.x) * 0.5f;
    else if (t.alignment == Text::Alignment::Right)
      x = bottomRight.x - ts.x;
    // A soft drop shadow keeps labels readable over a bright scene.
    dl->AddText(font, size, ImVec2(std::round(x + shadow), std::round(y + shadow)), shadowCol,
                line.c_str());
    dl->AddText(font, size, ImVec2(std::round(x), std::round(y)), col, line.c_str());
    y += lineH;
  }
}

}  // namespace

bool UIRenderer::LoadFonts(std::string& error) {
  if (!ImGui::GetCurrentContext()) {
    error = "ImGui has no context";
    return false;
  }
  ImGuiIO& io = ImGui::GetIO();
  const ImWchar* ranges = io.Fonts->GetGlyphRangesCyrillic();
  if (FILE* f = std::fopen(kFontPath, "rb")) {
    std::fclose(f);
    io.Fonts->AddFontFromFileTTF(kFontPath, 16.0f, nullptr, ranges);
    ImFontConfig cfg;
    cfg.OversampleH = 2;
    cfg.OversampleV = 1;
    g_hudSmall = io.Fonts->AddFontFromFileTTF(kFontPath, kHudSmallPixels, &cfg, ranges);
    cfg.OversampleH = 1;  // big glyphs need no sub-pixel help, and the atlas stays small
    g_hudLarge = io.Fonts->AddFontFromFileTTF(kFontPath, kHudLargePixels, &cfg, ranges);
  } else {
    std::fprintf(stderr,
                 "fusebox: warning: %s is missing; texts fall back to a font without Cyrillic\n",
                 kFontPath);
    io.Fonts->AddFontDefault();
    g_hudSmall = g_hudLarge = nullptr;
  }
  return true;
}

ImFont* UIRenderer::FontForPixels(float pixels) { return HudFont(pixels); }

bool UIRenderer::HasGlyph(unsigned codepoint) {
  if (!ImGui::GetCurrentContext()) return false;
  return HudFont()->FindGlyphNoFallback(static_cast<ImWchar>(codepoint)) != nullptr;
}

void UIRenderer::Draw(const Scene& scene, int width, int height) {
  ImGuiIO& io = ImGui::GetIO();
  ToImGui to{static_cast<float>(height),
             ImVec2(io.DisplaySize.x > 0 ? static_cast<float>(width) / io.DisplaySize.x : 1.0f,
                    io.DisplaySize.y > 0 ? static_cast<float>(height) / io.DisplaySize.y : 1.0f)};
  ImDrawList* dl = ImGui::GetBackgroundDrawList();
  std::vector<RectTransform*> list;
  UISystem::CollectDrawList(scene, list);
  for (RectTransform* rt : list) {
    if (!rt->enabled() || !rt->IsAlive()) continue;
    GameObject* go = rt->gameObject();
    const Button* button = go->GetComponent<Button>();
    if (button && !button->enabled()) button = nullptr;
    if (const Image* img = go->GetComponent<Image>(); img && img->enabled()) {
      DrawImage(dl, *img, *rt, button, to);
    }
    if (const Text* t = go->GetComponent<Text>(); t && t->enabled()) {
      DrawText(dl, *t, *rt, to);
    }
  }
}

}  // namespace fb::render

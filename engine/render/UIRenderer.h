#pragma once
// UIRenderer: draws the scene's UI model (engine/ui) with ImGui draw lists.
//
// Elements are drawn in UISystem's order (canvases by sortOrder, then the hierarchy, parents
// first), each only while its object is active in the hierarchy and the component is enabled.
// Images: the sprite's shape ("" a rectangle, "panel" a rounded one, "circle", "ring", "arrow"
// pointing right, "marker" (a wedge pointing down, on a dark rim), "icon-kid", "icon-maniac",
// "icon-generator", "icon-exit", "icon-cage", "icon-clock", "lines-*" rays; anything else a
// rectangle) in the image's tint, cut to its fill (horizontal from the left, radial clockwise from
// the top), turned by the rectangle's rotation and mirrored by a negative scale about its pivot. A
// world-following image is centred on its target's screen point and skipped while that point is
// behind the camera. Texts: the current language's words for the held text (engine/ui/Words), UTF-8
// (Cyrillic included) at fontSize canvas units, aligned in their rectangle and centred vertically.
// A held button draws its image darker, a button that cannot be clicked dimmer. Must run inside an
// ImGui frame (between NewFrame and Render).
#include <string>

struct ImFont;

namespace fb {
class Scene;
}

namespace fb::render {

class UIRenderer {
 public:
  // Adds the debug font and the HUD font (DejaVu Sans with Cyrillic) to ImGui's atlas; call
  // once after ImGui::CreateContext. Without the font file ImGui's own font is used (no
  // Cyrillic) and a warning is written; false only when ImGui has no context.
  static bool LoadFonts(std::string& error);
  // Whether the HUD font has its own glyph for `codepoint` (not ImGui's fallback box); needs a
  // built font atlas.
  static bool HasGlyph(unsigned codepoint);
  // The HUD font baked nearest at or above `pixels` (ImGui's own font without the HUD font).
  static ImFont* FontForPixels(float pixels);

  // Draws every visible UI element of `scene` for a drawable of width x height pixels.
  void Draw(const Scene& scene, int width, int height);
};

}  // namespace fb::render

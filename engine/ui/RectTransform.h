#pragma once
// RectTransform: a UI rectangle laid out inside its parent rectangle (or the canvas).
//
// Anchors (min, max) are fractions of the parent rectangle; with equal anchors the rectangle
// has `sizeDelta` as its size and sits with its `pivot` at the anchor point plus
// `anchoredPosition`. With stretched anchors sizeDelta is added to the anchored span. Units are
// canvas units (the canvas scales them to pixels). `rotation` is degrees about the screen normal
// (counter-clockwise), `scale` multiplies the size. Each object's Transform is not used for UI.
//
// Layout runs through the parent chain: the nearest ancestor with a RectTransform (or a Canvas)
// is the parent rectangle; objects with neither in between are skipped. A RectTransform on the
// Canvas's own object is the whole screen, whatever its fields say. A child's anchoredPosition
// and sizeDelta are in its parent's units, so a parent's scale scales its children too (about
// the parent's rectangle). Rotation and a negative scale (a mirror) affect drawing only: the
// rectangle uses |scale|, and hit tests ignore rotation. Children of a container with a
// HorizontalLayout are placed by it instead of by their anchors. A PortraitLayout on the object
// replaces the placement (anchors, pivot, position, size) while the screen is taller than wide.
// With `safeArea` the parent rectangle is cut to the screen's safe area (Screen::safeArea): what
// it holds stays clear of notches and the system's bars.
#include <glm/glm.hpp>

#include "engine/core/Behaviour.h"

namespace fb {

class Canvas;

class RectTransform : public Behaviour {
 public:
  glm::vec2 anchorMin{0.5f, 0.5f};
  glm::vec2 anchorMax{0.5f, 0.5f};
  glm::vec2 pivot{0.5f, 0.5f};
  glm::vec2 anchoredPosition{0.0f};
  glm::vec2 sizeDelta{100.0f, 100.0f};
  float rotation = 0.0f;
  glm::vec2 scale{1.0f, 1.0f};
  bool safeArea = false;

  struct Rect {
    glm::vec2 min, max;  // pixels, origin bottom left
    glm::vec2 size() const { return max - min; }
    glm::vec2 center() const { return (min + max) * 0.5f; }
    bool Contains(const glm::vec2& p) const {
      return p.x >= min.x && p.y >= min.y && p.x <= max.x && p.y <= max.y;
    }
  };
  // The rectangle on screen in pixels (before rotation), and its pivot point in pixels.
  Rect ScreenRect() const;
  glm::vec2 ScreenPivot() const;
  // The canvas this rectangle is drawn on (nearest Canvas up the hierarchy), or null.
  Canvas* canvas() const;
  // Size of the rectangle in its own units (for the Canvas's own rectangle: Canvas::size()).
  glm::vec2 rectSize() const;
  // Pixels per unit of this rectangle's own space (canvas scale factor times the scales above
  // and of this rectangle).
  glm::vec2 pixelsPerUnit() const;
};

}  // namespace fb

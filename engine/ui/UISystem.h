#pragma once
// UISystem: the order in which UI elements are drawn, and the pointer's clicks on buttons.
//
// Draw order: canvases by sortOrder (lower first, ties in scene order), and within a canvas the
// hierarchy depth first, parents before children, siblings in order; later elements are on top.
// Only objects active in the hierarchy take part.
//
// Clicks: on a press, the topmost button under the pointer that is active, enabled and
// interactable is pressed; on the release, it is clicked if it is still all of these and is
// still the topmost such button under the pointer. A press and a release in one frame click.
// Buttons run this once per frame from their Update (whichever button comes first), so it sees
// the input of Input::BeginFrame for that frame.
#include <vector>

#include <glm/glm.hpp>

namespace fb {

class Scene;
class RectTransform;
class Button;

class UISystem {
 public:
  // Every RectTransform to draw, back to front.
  static void CollectDrawList(const Scene& scene, std::vector<RectTransform*>& out);
  // The topmost clickable button whose rectangle holds `pixels`, or null.
  static Button* ButtonAt(const Scene& scene, const glm::vec2& pixels);
  // Handles this frame's press and release (at most once per frame and scene).
  static void ProcessPointer(Scene& scene);
  // Forgets the pressed button and the once-per-frame guard (tests).
  static void Reset();
};

}  // namespace fb

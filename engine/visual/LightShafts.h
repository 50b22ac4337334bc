#pragma once
// LightShafts: a full-screen image effect over its camera's picture: a colour gradient from
// startColor to endColor, along a direction (Linear) or out from a point (Radial), broken into
// bright shafts fanning out from the origin, blended over the picture (Alpha) or added to it
// (Additive). Put it on a camera's object; data only: engine/render draws it after the scene
// and before the UI.
#include <glm/glm.hpp>

#include "engine/core/Behaviour.h"

namespace fb {

class LightShafts : public Behaviour {
 public:
  enum class Mode { Linear, Radial };
  enum class Blend { Alpha, Additive };

  Mode mode = Mode::Radial;
  Blend blend = Blend::Additive;
  glm::vec4 startColor{1.0f, 0.95f, 0.75f, 0.35f};  // at the origin (alpha: strength)
  glm::vec4 endColor{1.0f, 0.9f, 0.6f, 0.0f};       // at `length` from it and beyond
  glm::vec2 origin{0.85f, 1.1f};  // viewport: (0, 0) bottom left, (1, 1) top right; may lie outside
  float angle = 240.0f;  // Linear: the direction the gradient runs, degrees counter-clockwise from
                         // screen right
  float length = 1.3f;   // screen heights from the origin to endColor [Limit: 0.01..10]
  int rays = 9;          // shafts around the origin; 0: a plain gradient [Limit: 0..64]
  float raySoftness = 0.5f;  // 0: hard-edged shafts, 1: barely there [Limit: 0..1]
  float intensity = 1.0f;    // multiplies the gradient's alpha [Limit: 0..4]

  // The effect's colour and strength at viewport point `p` for a screen of `aspect` (width /
  // height); the renderer draws this. Alpha already includes shafts and intensity.
  glm::vec4 ColourAt(glm::vec2 p, float aspect) const;
};

}  // namespace fb

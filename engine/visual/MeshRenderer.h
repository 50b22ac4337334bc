#pragma once
// MeshRenderer: draws its object as a primitive shape (box, capsule, cylinder, cone, sphere,
// plane) of one colour, in the object's local frame. Data only: engine/render draws it.
#include <glm/glm.hpp>

#include "engine/core/Behaviour.h"

namespace fb {

class MeshRenderer : public Behaviour {
 public:
  enum class Shape { Box, Capsule, Cylinder, Cone, Sphere, Plane };
  Shape shape = Shape::Box;
  glm::vec4 color{0.8f, 0.8f, 0.8f, 1.0f};
  glm::vec3 size{1.0f};    // extents in local units (before the transform's scale)
  glm::vec3 offset{0.0f};  // local offset of the shape
  bool castShadows = true;
};

// The scene's sun: a directional light along its object's forward, with ambient and fog.
class Light : public Behaviour {
 public:
  glm::vec4 color{1.0f, 0.96f, 0.88f, 1.0f};
  float intensity = 1.0f;
  glm::vec4 ambient{0.35f, 0.38f, 0.45f, 1.0f};
  glm::vec4 fogColor{0.45f, 0.55f, 0.65f, 1.0f};
  float fogStart = 25.0f;
  float fogEnd = 70.0f;
};

}  // namespace fb

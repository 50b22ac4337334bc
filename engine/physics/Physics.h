#pragma once
// Scene queries against the physics world of the active scene.
#include <glm/glm.hpp>

namespace fb {

class Collider;

struct RaycastHit {
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};
  float distance = 0.0f;
  Collider* collider = nullptr;
};

class Physics {
 public:
  static constexpr int kIgnoreRaycastLayer = 2;
  static constexpr unsigned kDefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);
  static constexpr unsigned kAllLayers = ~0u;

  // The nearest enabled collider hit by the ray from `origin` along `direction` (normalised
  // here; a zero direction hits nothing) within `maxDistance`, among the layers in `layerMask`.
  static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                      RaycastHit* hit = nullptr, unsigned layerMask = kDefaultRaycastLayers);
  static glm::vec3 gravity();
};

}  // namespace fb

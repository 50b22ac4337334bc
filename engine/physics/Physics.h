#pragma once
// Scene queries against the physics world of the active scene.
#include <glm/glm.hpp>

namespace fb {

class Collider;
class RigidBody;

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
  // A collider the ray starts inside is not hit. `caster`, if given, is the body the ray is cast
  // from (a character looking ahead from inside its own capsule): all of its colliders are left
  // out before any test, which costs nothing, where testing them only to find the ray inside
  // costs more than the rest of a short ray.
  static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                      RaycastHit* hit = nullptr, unsigned layerMask = kDefaultRaycastLayers,
                      const RigidBody* caster = nullptr);
  static glm::vec3 gravity();
};

}  // namespace fb

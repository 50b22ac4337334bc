#pragma once
// PhysicsWorld: the Bullet world of one scene (the "physics" scene system).
//
// Made anew for every scene, never reset. Settings block of the scene file:
//   "layers": {"Kid": 8, "Maniac": 9, "ManiacBlock": 10},
//   "physics": {"gravity": [0, -9.81, 0],              units/s^2, default (0, -9.81, 0)
//               "ignore": [["Kid", "ManiacBlock"]]}     layer pairs that pass through each other
// Layers are named as the scene's "layers" block names them ("Default" is 0, "IgnoreRaycast" 2)
// or given as numbers 0 to 31. Every pair of layers collides unless listed under "ignore"; a
// pair of one layer with itself makes that layer pass through itself. Ray tests are not
// affected by the matrix, only by their own layer mask.
//
// One fixed step: transforms moved by hand are pushed to their bodies (kinematic bodies always
// follow their transforms), the world steps once by exactly the fixed step, then the poses of
// dynamic bodies are written back to their transforms.
#include <map>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"

namespace fb {

class Collider;
class RigidBody;

class PhysicsWorld : public SceneSystem {
 public:
  static constexpr const char* kSettingsKey = "physics";

  PhysicsWorld();
  ~PhysicsWorld() override;

  // The world of `scene`; with `create`, a scene built without one (in code) gets a world with
  // default settings. Null when there is none and none is made.
  static PhysicsWorld* Of(Scene& scene, bool create = false);

  void SetLayerNames(const std::map<std::string, int>& names) override;
  bool Configure(const SettingsBlock& settings, std::string& error) override;
  void FixedStep(Scene& scene, float dt) override;

  glm::vec3 gravity() const { return _gravity; }
  // Whether colliders on these layers (0 to 31) touch each other.
  bool LayersCollide(int a, int b) const;
  // See Physics::Raycast.
  bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
               RaycastHit* hit, unsigned layerMask, const RigidBody* caster = nullptr) const;

  // Counts for tests and diagnostics: rigid bodies, and every Bullet object (bodies and the
  // stand-alone objects of static colliders and triggers).
  size_t bodyCount() const;
  size_t objectCount() const;

  // ---- used by the components ----
  void AddCollider(Collider& c);
  void RemoveCollider(Collider& c);
  void AddBody(RigidBody& rb);
  void RemoveBody(RigidBody& rb);
  void KinematicChanged(RigidBody& rb);

  struct Impl;

 private:
  std::unique_ptr<Impl> _impl;
  std::map<std::string, int> _layerNames;
  glm::vec3 _gravity{0.0f, -9.81f, 0.0f};
  unsigned _collides[32];  // bit b of _collides[a]: layers a and b touch
};

}  // namespace fb

#pragma once
// ParticleSystem: ground marks and similar short-lived particles.
//
// Emit makes exactly one particle at the given world point and heading; its other properties
// come from the settings below. At most maxParticles live at once (the oldest goes first).
// Particles live in world space and age in Update while the component runs; one whose age has
// reached `lifetime` is gone. Emit works whether or not the component is enabled.
// The system keeps its own clock and each particle the clock's reading at its birth, so a frame
// costs the same however many particles live (they all share the lifetime: the oldest, at the
// front, always goes first).
#include <deque>

#include <glm/glm.hpp>

#include "engine/core/Behaviour.h"

namespace fb {

class ParticleSystem : public Behaviour {
 public:
  float lifetime = 2.0f;  // seconds
  float size = 0.1f;      // world units
  glm::vec4 color{0.2f, 0.15f, 0.1f, 0.8f};
  bool fade = true;  // alpha falls to 0 over the lifetime
  int maxParticles = 256;

  struct Particle {
    glm::vec3 position;
    float rotation;  // degrees about the up axis
    double born;     // the system's clock when it was emitted, seconds
  };
  // Emits one particle at `position`, turned `rotationDegrees` about the up axis.
  void Emit(const glm::vec3& position, float rotationDegrees);
  const std::deque<Particle>& particles() const { return _particles; }
  // Seconds since the particle was emitted (the time the system has aged since).
  float AgeOf(const Particle& p) const { return static_cast<float>(_clock - p.born); }
  // The particle's colour now: `color`, with alpha falling linearly to 0 over the lifetime when
  // `fade` is set.
  glm::vec4 ColorOf(const Particle& p) const;
  void Clear() { _particles.clear(); }
  void Update();
  // Ages every particle by `dt` seconds and drops the expired ones (Update passes the frame time).
  void Age(float dt);
  size_t emittedCount() const { return _emitted; }

  std::deque<Particle> _particles;
  double _clock = 0.0;
  size_t _emitted = 0;
};

}  // namespace fb

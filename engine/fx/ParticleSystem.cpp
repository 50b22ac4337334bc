#include "engine/fx/ParticleSystem.h"

#include <algorithm>

#include "engine/time/Time.h"

namespace fb {

void ParticleSystem::Emit(const glm::vec3& position, float rotationDegrees) {
  ++_emitted;
  if (maxParticles <= 0) return;
  size_t cap = static_cast<size_t>(maxParticles);
  // Particles are kept oldest first, so making room means dropping from the front.
  while (_particles.size() >= cap) _particles.pop_front();
  _particles.push_back({position, rotationDegrees, _clock});
}

void ParticleSystem::Update() { Age(Time::deltaTime); }

void ParticleSystem::Age(float dt) {
  _clock += dt;
  while (!_particles.empty() && AgeOf(_particles.front()) >= lifetime) _particles.pop_front();
}

glm::vec4 ParticleSystem::ColorOf(const Particle& p) const {
  glm::vec4 c = color;
  if (fade) c.w *= lifetime > 0 ? std::clamp(1.0f - AgeOf(p) / lifetime, 0.0f, 1.0f) : 0.0f;
  return c;
}

}  // namespace fb

#include "engine/fx/ParticleSystem.h"

#include <algorithm>

#include "engine/time/Time.h"

namespace fb {

void ParticleSystem::Emit(const glm::vec3& position, float rotationDegrees) {
  ++_emitted;
  if (maxParticles <= 0) return;
  size_t cap = static_cast<size_t>(maxParticles);
  // Particles are kept oldest first, so making room means dropping from the front.
  if (_particles.size() >= cap)
    _particles.erase(_particles.begin(),
                     _particles.begin() + static_cast<std::ptrdiff_t>(_particles.size() - cap + 1));
  _particles.push_back({position, rotationDegrees, 0.0f});
}

void ParticleSystem::Update() { Age(Time::deltaTime); }

void ParticleSystem::Age(float dt) {
  for (Particle& p : _particles) p.age += dt;
  std::erase_if(_particles, [this](const Particle& p) { return p.age >= lifetime; });
}

glm::vec4 ParticleSystem::ColorOf(const Particle& p) const {
  glm::vec4 c = color;
  if (fade) c.w *= lifetime > 0 ? std::clamp(1.0f - p.age / lifetime, 0.0f, 1.0f) : 0.0f;
  return c;
}

}  // namespace fb

#include "engine/fx/FxTypes.h"

#include "engine/fx/ParticleSystem.h"
#include "engine/serial/Registry.h"

namespace fb {

void RegisterFxTypes() {
  Register<ParticleSystem>("ParticleSystem")
      .Field("lifetime", &ParticleSystem::lifetime)
      .Range(0, 60)
      .Tooltip("Seconds a particle lives")
      .Field("size", &ParticleSystem::size)
      .Range(0, 10)
      .Tooltip("World units")
      .Field("color", &ParticleSystem::color)
      .Field("fade", &ParticleSystem::fade)
      .Tooltip("Alpha falls to 0 over the lifetime")
      .Field("maxParticles", &ParticleSystem::maxParticles)
      .Range(0, 100000);
}

}  // namespace fb

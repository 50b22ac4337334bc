#include "engine/visual/VisualTypes.h"

#include "engine/serial/Registry.h"
#include "engine/visual/LightShafts.h"
#include "engine/visual/MeshRenderer.h"

namespace fb {

void RegisterVisualTypes() {
  Register<LightShafts>("LightShafts")
      .Field("mode", &LightShafts::mode)
      .EnumNames({"Linear", "Radial"})
      .Header("Gradient")
      .Tooltip("Linear: along a direction; Radial: out from the origin")
      .Field("blend", &LightShafts::blend)
      .EnumNames({"Alpha", "Additive"})
      .Tooltip("Alpha: laid over the picture; Additive: added to it (light)")
      .Field("startColor", &LightShafts::startColor)
      .Tooltip("At the origin; alpha is the strength")
      .Field("endColor", &LightShafts::endColor)
      .Tooltip("At the gradient's length and beyond")
      .Field("origin", &LightShafts::origin)
      .Tooltip("Viewport point: (0, 0) bottom left, (1, 1) top right")
      .Field("angle", &LightShafts::angle)
      .Range(0, 360)
      .Tooltip("Linear: direction, degrees from screen right")
      .Field("length", &LightShafts::length)
      .Range(0.01f, 10)
      .Tooltip("Screen heights from start to end colour")
      .Field("rays", &LightShafts::rays)
      .Range(0, 64)
      .Header("Shafts")
      .Tooltip("Shafts fanning out from the origin")
      .Field("raySoftness", &LightShafts::raySoftness)
      .Range(0, 1)
      .Tooltip("0: hard-edged shafts, 1: none")
      .Field("intensity", &LightShafts::intensity)
      .Range(0, 4);

  Register<MeshRenderer>("MeshRenderer")
      .Field("shape", &MeshRenderer::shape)
      .EnumNames({"Box", "Capsule", "Cylinder", "Cone", "Sphere", "Plane"})
      .Field("color", &MeshRenderer::color)
      .Field("size", &MeshRenderer::size)
      .Field("offset", &MeshRenderer::offset)
      .Field("castShadows", &MeshRenderer::castShadows);

  Register<Light>("Light")
      .Field("color", &Light::color)
      .Field("intensity", &Light::intensity)
      .Range(0, 10)
      .Field("ambient", &Light::ambient)
      .Field("fogColor", &Light::fogColor)
      .Field("fogStart", &Light::fogStart)
      .Field("fogEnd", &Light::fogEnd);
}

}  // namespace fb

#include "engine/visual/VisualTypes.h"

#include "engine/serial/Registry.h"
#include "engine/visual/MeshRenderer.h"

namespace fb {

void RegisterVisualTypes() {
  Register<MeshRenderer>("MeshRenderer")
      .Field("shape", &MeshRenderer::shape)
      .EnumNames({"Box", "Capsule", "Cylinder", "Cone", "Sphere", "Plane"})
      .Field("color", &MeshRenderer::color)
      .Field("size", &MeshRenderer::size)
      .Field("offset", &MeshRenderer::offset)
      .Field("castShadows", &MeshRenderer::castShadows);

  Register<Light>("Light")
      .Field("color", &Light::color)
      .Field("intensity", &Light::intensity).Range(0, 10)
      .Field("ambient", &Light::ambient)
      .Field("fogColor", &Light::fogColor)
      .Field("fogStart", &Light::fogStart)
      .Field("fogEnd", &Light::fogEnd);
}

}  // namespace fb

#include "engine/camera/CameraTypes.h"

#include "engine/camera/Camera.h"
#include "engine/serial/Registry.h"

namespace fb {

void RegisterCameraTypes() {
  Register<Camera>("Camera")
      .Field("fieldOfView", &Camera::fieldOfView)
      .Range(1, 179)
      .Tooltip("Vertical, degrees")
      .Field("nearClip", &Camera::nearClip)
      .Range(0.001f, 100)
      .Field("farClip", &Camera::farClip)
      .Range(0.01f, 100000)
      .Field("backgroundColor", &Camera::backgroundColor)
      .Field("depth", &Camera::depth)
      .Tooltip("Higher draws on top");
}

}  // namespace fb

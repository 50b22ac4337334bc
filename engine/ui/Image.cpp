#include "engine/ui/Image.h"

#include "engine/camera/Camera.h"
#include "engine/core/GameObject.h"

namespace fb {

bool Image::FollowScreenPoint(glm::vec2& pixels) const {
  if (!followTarget) return false;
  Camera* cam = Camera::main();
  if (!cam) return false;
  glm::vec3 p = cam->WorldToScreenPoint(followTarget->transform().position() + worldOffset);
  if (p.z <= 0.0f) return false;
  pixels = {p.x, p.y};
  return true;
}

}  // namespace fb

#pragma once
// Camera: a perspective view of the scene.
//
// The camera looks along its object's forward (+z), up +y, right +x. Viewport points run from
// (0,0) bottom left to (1,1) top right, z the distance in front of the camera (negative behind).
// Screen points are pixels, origin bottom left. Camera::main is the first enabled camera on an
// active object tagged "MainCamera", in scene order.
#include <glm/glm.hpp>

#include "engine/core/Behaviour.h"

namespace fb {

class Camera : public Behaviour {
 public:
  float fieldOfView = 60.0f;  // vertical, degrees
  float nearClip = 0.3f;
  float farClip = 1000.0f;
  glm::vec4 backgroundColor{0.45f, 0.55f, 0.65f, 1.0f};

  static Camera* main();

  float aspect() const;  // the screen's width over height
  glm::mat4 viewMatrix() const;
  glm::mat4 projectionMatrix() const;
  glm::vec3 WorldToViewportPoint(const glm::vec3& world) const;
  glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
};

// The screen in pixels (headless: 1280 x 720 unless set).
struct Screen {
  static int width();
  static int height();
  static void SetSize(int w, int h);
};

}  // namespace fb

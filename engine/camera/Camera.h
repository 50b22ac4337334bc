#pragma once
// Camera: a perspective view of the scene.
//
// The camera looks along its object's forward (+z), up +y, right +x. Viewport points run from
// (0,0) bottom left to (1,1) top right, z the distance in front of the camera (negative behind;
// x and y of a point behind the camera come out mirrored through the centre, as the
// perspective divide makes them). Screen points are pixels, origin bottom left. Camera::main
// is the first enabled camera on an active object tagged "MainCamera", in scene order.
//
// The matrices follow OpenGL's clip conventions (view space looks down -z, clip depth -1..1).
// Because the world is left-handed (+x right, +y up, +z forward), viewMatrix() mirrors z, so
// its determinant is negative: the renderer must flip its front-face winding accordingly.
#include <glm/glm.hpp>

#include "engine/core/Behaviour.h"

namespace fb {

class Camera : public Behaviour {
 public:
  float fieldOfView = 60.0f;  // vertical, degrees  [Limit: (0, 180)]
  float nearClip = 0.3f;      // world units         [Limit: > 0]
  float farClip = 1000.0f;    // world units         [Limit: > nearClip]
  glm::vec4 backgroundColor{0.45f, 0.55f, 0.65f, 1.0f};
  // Drawing order of enabled cameras: higher draws later (on top). Camera::main ignores it.
  int depth = 0;

  // Null when no camera qualifies (or no scene is loaded).
  static Camera* main();

  float aspect() const;  // the screen's width over height
  glm::mat4 viewMatrix() const;
  glm::mat4 projectionMatrix() const;
  glm::vec3 WorldToViewportPoint(const glm::vec3& world) const;
  glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
  // Screen pixels (origin bottom left) plus a distance along forward to a world point.
  glm::vec3 ScreenToWorldPoint(const glm::vec3& screen) const;

  Camera();
  ~Camera() override;
};

// The screen in pixels (headless: 1280 x 720 unless set).
struct Screen {
  static int width();
  static int height();
  // Sizes below 1 pixel are raised to 1.
  static void SetSize(int w, int h);
  // The part of the screen clear of notches, rounded corners and the system's bars, as
  // fractions of its width and height from the bottom left: (left, bottom) to (right, top).
  // The whole screen unless set; each inset is limited to [0, 0.45].
  static void SetSafeArea(float left, float bottom, float right, float top);
  static glm::vec4 safeArea();  // (left, bottom, right, top) fractions
};

}  // namespace fb

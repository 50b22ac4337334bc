#include "engine/camera/Camera.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/GameObject.h"

namespace fb {

namespace {

int g_width = 1280;
int g_height = 720;
glm::vec4 g_safe{0.0f, 0.0f, 1.0f, 1.0f};

// Every camera that exists, in construction order (which is scene order for the loader and for
// Instantiate). main() walks this instead of the whole scene: it is asked every frame.
std::vector<Camera*>& AllCameras() {
  static std::vector<Camera*> all;
  return all;
}

}  // namespace

int Screen::width() { return g_width; }
int Screen::height() { return g_height; }
void Screen::SetSize(int w, int h) {
  g_width = std::max(1, w);
  g_height = std::max(1, h);
}
void Screen::SetSafeArea(float left, float bottom, float right, float top) {
  auto inset = [](float f) { return std::isfinite(f) ? std::clamp(f, 0.0f, 0.45f) : 0.0f; };
  g_safe = {inset(left), inset(bottom), 1.0f - inset(1.0f - right), 1.0f - inset(1.0f - top)};
}
glm::vec4 Screen::safeArea() { return g_safe; }

Camera::Camera() { AllCameras().push_back(this); }
Camera::~Camera() { std::erase(AllCameras(), this); }

Camera* Camera::main() {
  for (Camera* c : AllCameras()) {
    GameObject* go = c->gameObject();
    if (!go || !c->IsAlive() || !go->IsAlive()) continue;
    if (c->enabled() && go->activeInHierarchy() && go->tag() == "MainCamera") return c;
  }
  return nullptr;
}

float Camera::aspect() const {
  return static_cast<float>(Screen::width()) / static_cast<float>(Screen::height());
}

glm::mat4 Camera::viewMatrix() const {
  const Transform& t = transform();
  glm::mat4 world = glm::translate(glm::mat4(1.0f), t.position()) * glm::mat4_cast(t.rotation());
  // Mirror z so that our +z forward becomes OpenGL's -z viewing direction, keeping +x right.
  return glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::inverse(world);
}

glm::mat4 Camera::projectionMatrix() const {
  float fov = std::clamp(fieldOfView, 0.01f, 179.0f);
  float n = std::max(nearClip, 1e-4f);
  float f = std::max(farClip, n * 1.001f);
  return glm::perspective(glm::radians(fov), aspect(), n, f);
}

glm::vec3 Camera::WorldToViewportPoint(const glm::vec3& world) const {
  glm::vec4 view = viewMatrix() * glm::vec4(world, 1.0f);
  glm::vec4 clip = projectionMatrix() * view;
  float depth = -view.z;  // distance along the camera's forward
  if (clip.w == 0.0f) return {0.5f, 0.5f, depth};
  glm::vec2 ndc = glm::vec2(clip) / clip.w;
  return {ndc.x * 0.5f + 0.5f, ndc.y * 0.5f + 0.5f, depth};
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
  glm::vec3 v = WorldToViewportPoint(world);
  return {v.x * static_cast<float>(Screen::width()), v.y * static_cast<float>(Screen::height()),
          v.z};
}

glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& screen) const {
  glm::vec2 ndc(screen.x / static_cast<float>(Screen::width()) * 2.0f - 1.0f,
                screen.y / static_cast<float>(Screen::height()) * 2.0f - 1.0f);
  float tanHalf = std::tan(glm::radians(std::clamp(fieldOfView, 0.01f, 179.0f)) * 0.5f);
  glm::vec3 local(ndc.x * tanHalf * aspect() * screen.z, ndc.y * tanHalf * screen.z, screen.z);
  const Transform& t = transform();
  return t.position() + t.rotation() * local;
}

}  // namespace fb

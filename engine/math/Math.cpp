#include "engine/math/Math.h"

#include <algorithm>
#include <cmath>

#include <glm/gtx/quaternion.hpp>

namespace fb::math {

float Lerp(float a, float b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }

glm::vec3 Lerp(const glm::vec3& a, const glm::vec3& b, float t) {
  return a + (b - a) * std::clamp(t, 0.0f, 1.0f);
}

glm::quat AngleAxis(float degrees, const glm::vec3& axis) {
  return glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
}

glm::quat Euler(const glm::vec3& d) {
  // About the world axes, z first: q = qy * qx * qz.
  return AngleAxis(d.y, {0, 1, 0}) * AngleAxis(d.x, {1, 0, 0}) * AngleAxis(d.z, {0, 0, 1});
}

glm::quat Euler(float x, float y, float z) { return Euler(glm::vec3(x, y, z)); }

namespace {
float Wrap360(float deg) {
  float r = std::fmod(deg, 360.0f);
  if (r < 0) r += 360.0f;
  if (r >= 360.0f) r -= 360.0f;
  return r;
}
}  // namespace

glm::vec3 ToEuler(const glm::quat& q) {
  // Inverse of R = Ry * Rx * Rz. With m = mat3(R) (column-major, m[col][row]):
  //   m[2][1] = -sin(x); m[2][0] = sin(y)cos(x); m[2][2] = cos(y)cos(x);
  //   m[0][1] = cos(x)sin(z); m[1][1] = cos(x)cos(z).
  glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  // x from atan2 rather than asin: asin loses most of its precision near +-90 degrees. Only a
  // true gimbal lock (cos x vanishing) folds z into y; a looser test dropped up to a degree of
  // turn within a degree of the poles.
  float sx = -m[2][1];
  float cx = std::sqrt(m[2][0] * m[2][0] + m[2][2] * m[2][2]);
  float x = std::atan2(sx, cx);
  float y, z;
  if (cx > 1e-6f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: put the whole turn into y.
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0;
  }
  return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up) {
  glm::vec3 f = Normalized(forward);
  if (f == glm::vec3(0.0f)) return glm::quat(1, 0, 0, 0);
  glm::vec3 r = glm::cross(up, f);
  if (glm::length(r) <= kNormalizeEpsilon) {
    // Forward along up: any right vector perpendicular to forward will do.
    r = glm::cross(glm::abs(f.x) < 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 0, 1), f);
  }
  r = glm::normalize(r);
  glm::vec3 u = glm::cross(f, r);
  return glm::normalize(glm::quat_cast(glm::mat3(r, u, f)));
}

glm::quat FromToRotation(const glm::vec3& from, const glm::vec3& to) {
  glm::vec3 a = Normalized(from), b = Normalized(to);
  if (a == glm::vec3(0.0f) || b == glm::vec3(0.0f)) return glm::quat(1, 0, 0, 0);
  // Built from the half-way vector: the usual sqrt(2(1 + cos)) form cancels badly for nearly
  // opposite directions and gave quaternions visibly longer than 1.
  glm::vec3 h = a + b;
  float hl = glm::length(h);
  if (hl < 1e-6f) {
    // Opposite: half a turn about an axis perpendicular to `from`, the vertical where it can be
    // (a character turned round stays upright).
    glm::vec3 axis = glm::vec3(0, 1, 0) - a * a.y;
    if (glm::length(axis) < 1e-3f) axis = glm::vec3(1, 0, 0) - a * a.x;
    return glm::angleAxis(glm::pi<float>(), glm::normalize(axis));
  }
  h /= hl;
  glm::vec3 c = glm::cross(a, h);
  return glm::normalize(glm::quat(glm::dot(a, h), c.x, c.y, c.z));
}

float HeadingDegrees(const glm::vec3& f) {
  if (f.x == 0 && f.z == 0) return 0;
  return Wrap360(glm::degrees(std::atan2(f.x, f.z)));
}

float HeadingDegrees(const glm::quat& q) { return HeadingDegrees(q * glm::vec3(0, 0, 1)); }

glm::quat Lerp(const glm::quat& a, const glm::quat& b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  glm::quat r(a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t,
              a.z + (b.z - a.z) * t);
  float len = std::sqrt(r.w * r.w + r.x * r.x + r.y * r.y + r.z * r.z);
  return len > 0 ? glm::quat(r.w / len, r.x / len, r.y / len, r.z / len) : glm::quat(1, 0, 0, 0);
}

}  // namespace fb::math

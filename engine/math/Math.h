#pragma once
// Vector and rotation helpers with the game's conventions, over GLM.
//
// World axes: +x right, +y up, +z forward; the ground is the x-z plane. Angles are degrees.
// Euler angles (x, y, z) rotate z about the z axis, then x about the x axis, then y about the
// y axis, all about the world axes. A positive turn about the vertical axis is clockwise seen
// from above: it takes +z toward +x.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace fb::math {

inline constexpr float kMaxFloat = 3.4028235e38f;
inline constexpr float kNormalizeEpsilon = 0.00001f;

// Scaled to length 1; the zero vector when the length is 0.00001 or less. Inline, as Distance:
// the computer players call them every frame.
inline glm::vec3 Normalized(const glm::vec3& v) {
  const float len = glm::length(v);
  return len > kNormalizeEpsilon ? v / len : glm::vec3(0.0f);
}
inline glm::vec2 Normalized(const glm::vec2& v) {
  const float len = glm::length(v);
  return len > kNormalizeEpsilon ? v / len : glm::vec2(0.0f);
}

// a + (b - a) * t with t limited to [0, 1].
float Lerp(float a, float b, float t);
glm::vec3 Lerp(const glm::vec3& a, const glm::vec3& b, float t);

glm::quat Euler(const glm::vec3& degrees);
glm::quat Euler(float x, float y, float z);
// Euler angles of a rotation, each in [0, 360).
glm::vec3 ToEuler(const glm::quat& q);
glm::quat AngleAxis(float degrees, const glm::vec3& axis);

// The rotation whose forward (+z) is `forward` and whose up is as close to `up` as possible.
// Identity for a zero forward; a forward parallel to up keeps a valid rotation.
glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up = {0, 1, 0});
// The shortest rotation taking direction `from` onto `to` (identity if either is zero).
glm::quat FromToRotation(const glm::vec3& from, const glm::vec3& to);
// Heading about the up axis in degrees, [0, 360): 0 facing +z, 90 facing +x.
float HeadingDegrees(const glm::vec3& forward);
float HeadingDegrees(const glm::quat& rotation);

// Component-wise linear interpolation of two quaternions, normalised; t limited to [0, 1].
glm::quat Lerp(const glm::quat& a, const glm::quat& b, float t);

inline float Distance(const glm::vec3& a, const glm::vec3& b) { return glm::length(a - b); }

}  // namespace fb::math

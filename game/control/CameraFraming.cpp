#include "game/control/CameraFraming.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/math/Math.h"

namespace fb {

namespace {

constexpr float kDegrees = 57.29577951308232f;

// `value` within [lo, hi]; the middle when the range is empty (the view is larger than the
// field along that axis).
float ClampOrCentre(float value, float lo, float hi) {
  return lo > hi ? 0.5f * (lo + hi) : std::clamp(value, lo, hi);
}

// How far ahead (along the ground) a camera `height` above the ground meets it along `forward`.
float GroundReach(const glm::vec3& forward, float height) {
  const float flat = glm::length(glm::vec2(forward.x, forward.z));
  return forward.y < -1e-4f ? height * flat / -forward.y : 0.0f;
}

// Equal to the bit: -0 and 0 are kept apart, and a NaN matches the same NaN (it gives the same
// result again).
bool Same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool Same(const glm::vec3& a, const glm::vec3& b) {
  return Same(a.x, b.x) && Same(a.y, b.y) && Same(a.z, b.z);
}

}  // namespace

const CameraFraming::Angles& CameraFraming::AnglesFor(float aspect,
                                                      const glm::vec3& rotation) const {
  Angles& g = _angles;
  if (g.set && Same(g.aspect, aspect) && Same(g.fieldOfView, fieldOfView) &&
      Same(g.referenceAspect, referenceAspect) &&
      Same(g.minHorizontalDegrees, minHorizontalDegrees) && Same(g.rotation, rotation))
    return g;
  g.set = true;
  g.aspect = aspect;
  g.fieldOfView = fieldOfView;
  g.referenceAspect = referenceAspect;
  g.minHorizontalDegrees = minHorizontalDegrees;
  g.rotation = rotation;
  const float a = aspect > 0.0f && std::isfinite(aspect) ? aspect : referenceAspect;
  const float base = std::clamp(fieldOfView, 1.0f, 170.0f);
  float tanV = std::tan(0.5f * base / kDegrees);
  // Wider than the reference: no more to the sides than the reference shows.
  if (a > referenceAspect) tanV *= referenceAspect / a;
  // Narrower than the narrowest horizontal view: taller instead.
  const float minTanH = std::tan(0.5f * std::clamp(minHorizontalDegrees, 1.0f, 170.0f) / kDegrees);
  if (tanV * a < minTanH) tanV = minTanH / a;
  g.viewFieldOfView = std::min(2.0f * std::atan(tanV) * kDegrees, 170.0f);
  // A taller view looks down more steeply by half its widening: its top edge stays where the
  // scene's view had it.
  g.widen = std::max(0.0f, g.viewFieldOfView - base);
  glm::vec3 euler = rotation;
  euler.x = std::min(euler.x + 0.5f * g.widen, 89.0f);
  g.before = math::Euler(rotation);
  g.view = g.widen > 0.0f ? math::Euler(euler) : g.before;
  const glm::vec3 f0 = g.before * glm::vec3(0, 0, 1);
  const glm::vec2 flat(f0.x, f0.z);
  g.flatForward = glm::length(flat) > 1e-4f;
  g.flatDirection = g.flatForward ? glm::normalize(flat) : glm::vec2(0.0f);
  g.tanV = std::tan(0.5f * g.viewFieldOfView / kDegrees);
  g.forward = g.view * glm::vec3(0, 0, 1);
  g.right = g.view * glm::vec3(1, 0, 0);
  g.up = g.view * glm::vec3(0, 1, 0);
  return g;
}

CameraFraming::View CameraFraming::FitToScreen(float aspect, const glm::vec3& rotation,
                                               const glm::vec3& desired,
                                               const glm::vec3& target) const {
  const Angles& g = AnglesFor(aspect, rotation);
  View v;
  v.fieldOfView = g.viewFieldOfView;
  v.rotation = g.view;
  v.position = desired;
  // The target stays where the scene's view put it: the camera moves along the ground by the
  // difference in where its middle meets the target's ground.
  const float height = desired.y - target.y;
  if (g.widen > 0.0f && height > 0.0f && g.flatForward) {
    const glm::vec3 f0 = g.before * glm::vec3(0, 0, 1);
    const glm::vec2 flat =
        g.flatDirection * (GroundReach(f0, height) - GroundReach(g.forward, height));
    v.position.x += flat.x;
    v.position.z += flat.y;
  }
  return v;
}

CameraFraming::View CameraFraming::Frame(float aspect, const glm::vec3& rotation,
                                         const glm::vec3& desired, const glm::vec3& target) const {
  View v = FitToScreen(aspect, rotation, desired, target);
  const float height = v.position.y - target.y;
  if (!(height > 0.01f)) return v;  // no ground below the camera to frame
  const float a = aspect > 0.0f && std::isfinite(aspect) ? aspect : referenceAspect;
  const Angles& g = _angles;  // as FitToScreen just left them
  const float tanV = g.tanV, tanH = tanV * a;
  const glm::vec3& forward = g.forward;
  const glm::vec3& right = g.right;
  const glm::vec3& up = g.up;
  // Where the picture's middle row and column meet the ground, from the camera (x, z); a ray
  // over the horizon counts as meeting it very far off.
  constexpr float kFar = 1000.0f;
  auto hit = [&](float u, float w) {
    const glm::vec3 d = forward + right * (u * tanH) + up * (w * tanV);
    if (d.y > -1e-4f) return glm::normalize(glm::vec2(d.x, d.z) + 1e-6f) * kFar;
    const float t = height / -d.y;
    return glm::vec2(d.x, d.z) * t;
  };
  const glm::vec2 centre = hit(0, 0), bottom = hit(0, -1), top = hit(0, 1), left = hit(-1, 0),
                  rightHit = hit(1, 0);
  glm::vec2 lo = glm::min(glm::min(glm::min(centre, bottom), glm::min(top, left)), rightHit);
  glm::vec2 hi = glm::max(glm::max(glm::max(centre, bottom), glm::max(top, left)), rightHit);
  lo = glm::max(lo, glm::vec2(-kFar)), hi = glm::min(hi, glm::vec2(kFar));
  // Within the field as far as it goes.
  glm::vec2 at(v.position.x, v.position.z);
  glm::vec2 framed(ClampOrCentre(at.x, fieldMin.x - lo.x, fieldMax.x - hi.x),
                   ClampOrCentre(at.y, fieldMin.y - lo.y, fieldMax.y - hi.y));
  // The target on screen first: keepIn of the view in from its sides, and between the bottom
  // edge and the top (in ground units, measured from the middle toward each edge).
  const float k = std::clamp(keepIn, 0.0f, 0.45f);
  const glm::vec2 t(target.x, target.z);
  const float inX = k * (hi.x - lo.x);
  const float nearZ = lo.y + 2.0f * k * (centre.y - lo.y),
              farZ = hi.y - 2.0f * k * (hi.y - centre.y);
  // Never tighter than where the unframed camera had the target.
  const float minX = std::min(at.x, t.x - (hi.x - inX)), maxX = std::max(at.x, t.x - (lo.x + inX));
  const float minZ = std::min(at.y, t.y - farZ), maxZ = std::max(at.y, t.y - nearZ);
  framed.x = std::clamp(framed.x, minX, std::max(minX, maxX));
  framed.y = std::clamp(framed.y, minZ, std::max(minZ, maxZ));
  v.position.x = framed.x;
  v.position.z = framed.y;
  return v;
}

}  // namespace fb

#include "engine/render/MeshDetail.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace fb::render {

namespace {

using Steps = std::array<int, kDetailLevels>;
// Spheres and capsules are mostly figures' heads, limbs and eyes: a few pixels to a few dozen
// across. Cylinders and cones (trees, posts, generators) reach further across the screen.
constexpr Steps kRoundSteps{16, 12, 8};
constexpr Steps kSideSteps{20, 12, 8};

// Spheres and capsules curve in every direction; cylinders and cones only around their axis.
bool CurvesAllRound(MeshRenderer::Shape shape) {
  return shape == MeshRenderer::Shape::Sphere || shape == MeshRenderer::Shape::Capsule;
}

const Steps& StepsOf(MeshRenderer::Shape shape) {
  return CurvesAllRound(shape) ? kRoundSteps : kSideSteps;
}

// The largest radius at which each level of `steps` strays by at most kMaxChordPixels.
std::array<float, kDetailLevels> Limits(const Steps& steps) {
  std::array<float, kDetailLevels> r{};
  for (size_t l = 0; l < r.size(); ++l)
    r[l] = kMaxChordPixels / (1.0f - std::cos(3.14159265358979f / static_cast<float>(steps[l])));
  return r;
}

}  // namespace

bool IsRound(MeshRenderer::Shape shape) {
  return shape == MeshRenderer::Shape::Sphere || shape == MeshRenderer::Shape::Capsule ||
         shape == MeshRenderer::Shape::Cylinder || shape == MeshRenderer::Shape::Cone;
}

int DetailSegments(MeshRenderer::Shape shape, int level) {
  return StepsOf(shape)[static_cast<size_t>(std::clamp(level, 0, kDetailLevels - 1))];
}

int DetailLevelFor(MeshRenderer::Shape shape, float radius) {
  if (!IsRound(shape)) return 0;
  static const std::array<float, kDetailLevels> round = Limits(kRoundSteps),
                                                side = Limits(kSideSteps);
  const auto& limits = CurvesAllRound(shape) ? round : side;
  // Written so that a radius that is not a number fails every test and gets the finest.
  for (int l = kDetailLevels - 1; l > 0; --l)
    if (radius <= limits[static_cast<size_t>(l)]) return l;
  return 0;
}

float CurveRadius(MeshRenderer::Shape shape, const glm::mat4& model) {
  const float x = glm::length(glm::vec3(model[0])), z = glm::length(glm::vec3(model[2]));
  float r = std::max(x, z);
  if (CurvesAllRound(shape)) r = std::max(r, glm::length(glm::vec3(model[1])));
  return 0.5f * r;
}

float PixelsOnScreen(const DetailView& view, const glm::vec3& centre, float bound, float radius) {
  if (!(radius > 0.0f)) return radius != radius ? radius : 0.0f;
  const glm::vec3 ray = centre - view.eye;
  const float depth = glm::dot(ray, view.forward);
  const float nearest = depth - std::max(bound, 0.0f);
  if (!(nearest > 1e-4f)) return std::numeric_limits<float>::infinity();
  // Off the axis a small shape is drawn longer across the line from the centre by distance over
  // depth (a sphere's picture is an ellipse).
  return radius * view.pixelsPerUnit / nearest * (glm::length(ray) / depth);
}

}  // namespace fb::render

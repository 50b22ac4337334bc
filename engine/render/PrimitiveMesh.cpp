#include "engine/render/PrimitiveMesh.h"

#include <algorithm>
#include <cmath>

namespace fb::render {

namespace {

constexpr float kPi = 3.14159265358979f;

void Quad(MeshData& m, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec3 n) {
  auto base = static_cast<uint32_t>(m.vertices.size());
  for (const glm::vec3& p : {a, b, c, d}) m.vertices.push_back({p, n, 0.0f});
  m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// The unit box's faces, each listed clockwise seen from outside; the top one only with `top`.
void BoxFaces(MeshData& m, bool top) {
  const float h = 0.5f;
  Quad(m, {h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}, {1, 0, 0});
  Quad(m, {-h, -h, h}, {-h, h, h}, {-h, h, -h}, {-h, -h, -h}, {-1, 0, 0});
  if (top) Quad(m, {-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}, {0, 1, 0});
  Quad(m, {-h, -h, h}, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {0, -1, 0});
  Quad(m, {h, -h, h}, {h, h, h}, {-h, h, h}, {-h, -h, h}, {0, 0, 1});
  Quad(m, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h}, {0, 0, -1});
}

MeshData Box() {
  MeshData m;
  BoxFaces(m, true);
  return m;
}

MeshData SplitTopBox(int cells) {
  MeshData m;
  BoxFaces(m, false);
  const float h = 0.5f;
  // The top: a grid of shared corners, each square wound as Box's top is.
  const auto base = static_cast<uint32_t>(m.vertices.size());
  const auto n = static_cast<uint32_t>(cells);
  for (uint32_t i = 0; i <= n; ++i)
    for (uint32_t j = 0; j <= n; ++j) {
      const float x = -h + static_cast<float>(i) / static_cast<float>(n);
      const float z = -h + static_cast<float>(j) / static_cast<float>(n);
      m.vertices.push_back({{x, h, z}, {0, 1, 0}, 0.0f});
    }
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t j = 0; j < n; ++j) {
      const uint32_t a = base + i * (n + 1) + j, b = a + 1, c = b + n + 1, d = a + n + 1;
      m.indices.insert(m.indices.end(), {a, b, c, a, c, d});
    }
  return m;
}

MeshData Plane() {
  MeshData m;
  Quad(m, {-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}, {0, 1, 0});
  return m;
}

// A ring of `segments` + 1 vertices (the seam is doubled so normals stay per ring).
glm::vec3 Around(int i, int segments) {
  float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
  return {std::sin(a), 0.0f, std::cos(a)};
}

// A flat disc at height y facing up (+1) or down (-1).
void Disc(MeshData& m, float y, float radius, float facing, int segments) {
  auto centre = static_cast<uint32_t>(m.vertices.size());
  glm::vec3 n(0, facing, 0);
  m.vertices.push_back({{0, y, 0}, n, 0.0f});
  for (int i = 0; i <= segments; ++i)
    m.vertices.push_back({Around(i, segments) * radius + glm::vec3(0, y, 0), n, 0.0f});
  for (uint32_t i = 0; i < static_cast<uint32_t>(segments); ++i) {
    uint32_t a = centre + 1 + i, b = centre + 2 + i;
    // Around() turns from +z toward +x, which is clockwise seen from above.
    if (facing > 0)
      m.indices.insert(m.indices.end(), {centre, a, b});
    else
      m.indices.insert(m.indices.end(), {centre, b, a});
  }
}

// The side of a cylinder or cone between two rings.
void Side(MeshData& m, float y0, float r0, float y1, float r1, int segments) {
  auto base = static_cast<uint32_t>(m.vertices.size());
  // The side's normal leans up by the slope of the wall.
  float slope = (r0 - r1) / (y1 - y0);
  for (int i = 0; i <= segments; ++i) {
    glm::vec3 dir = Around(i, segments);
    glm::vec3 n = glm::normalize(glm::vec3(dir.x, slope, dir.z));
    m.vertices.push_back({dir * r0 + glm::vec3(0, y0, 0), n, 0.0f});
    m.vertices.push_back({dir * r1 + glm::vec3(0, y1, 0), n, 0.0f});
  }
  for (uint32_t i = 0; i < static_cast<uint32_t>(segments); ++i) {
    uint32_t a = base + 2 * i, b = a + 1, c = a + 2, d = a + 3;
    // Up to a point (a cone's tip) the quad's far half would be a triangle of no area, which a
    // software renderer still transforms and sets up before it drops it.
    if (r1 > 0.0f) m.indices.insert(m.indices.end(), {a, d, b});
    m.indices.insert(m.indices.end(), {a, c, d});
  }
}

MeshData Cylinder(int segments) {
  MeshData m;
  Side(m, -0.5f, 0.5f, 0.5f, 0.5f, segments);
  Disc(m, 0.5f, 0.5f, 1.0f, segments);
  Disc(m, -0.5f, 0.5f, -1.0f, segments);
  return m;
}

MeshData Cone(int segments) {
  MeshData m;
  Side(m, -0.5f, 0.5f, 0.5f, 0.0f, segments);
  Disc(m, -0.5f, 0.5f, -1.0f, segments);
  return m;
}

// Latitude rings from the north pole to the south; with `capsule` the equator ring is doubled
// so the two halves can be pulled apart.
MeshData Sphere(int segments, bool capsule) {
  MeshData m;
  int rings = std::max(4, segments / 2);
  if (rings % 2) ++rings;
  std::vector<std::pair<float, float>> lat;  // (polar angle, stretch)
  for (int r = 0; r <= rings; ++r) {
    float theta = kPi * static_cast<float>(r) / static_cast<float>(rings);
    if (capsule && r == rings / 2) {
      lat.push_back({theta, 1.0f});
      lat.push_back({theta, -1.0f});
    } else {
      lat.push_back({theta, capsule ? (r < rings / 2 ? 1.0f : -1.0f) : 0.0f});
    }
  }
  for (auto [theta, stretch] : lat) {
    for (int i = 0; i <= segments; ++i) {
      glm::vec3 dir = Around(i, segments);
      glm::vec3 n(dir.x * std::sin(theta), std::cos(theta), dir.z * std::sin(theta));
      m.vertices.push_back({n * 0.5f, n, stretch});
    }
  }
  auto stride = static_cast<uint32_t>(segments + 1);
  for (uint32_t r = 0; r + 1 < lat.size(); ++r) {
    for (uint32_t i = 0; i < static_cast<uint32_t>(segments); ++i) {
      uint32_t a = r * stride + i, b = a + 1, c = a + stride, d = c + 1;
      // The bands at the poles are fans: there the half of each quad along the pole has no area
      // (and costs a software renderer its set-up all the same). The capsule's middle band, flat
      // in the unit mesh until stretched, keeps both halves.
      if (r != 0) m.indices.insert(m.indices.end(), {a, d, b});
      if (r + 2 != lat.size()) m.indices.insert(m.indices.end(), {a, c, d});
    }
  }
  return m;
}

}  // namespace

MeshData BuildSplitTopBox(int cells) { return SplitTopBox(std::max(1, cells)); }

MeshData BuildPrimitive(MeshRenderer::Shape shape, int segments) {
  segments = std::max(3, segments);
  switch (shape) {
    case MeshRenderer::Shape::Box: return Box();
    case MeshRenderer::Shape::Capsule: return Sphere(segments, true);
    case MeshRenderer::Shape::Cylinder: return Cylinder(segments);
    case MeshRenderer::Shape::Cone: return Cone(segments);
    case MeshRenderer::Shape::Sphere: return Sphere(segments, false);
    case MeshRenderer::Shape::Plane: return Plane();
  }
  return Box();
}

}  // namespace fb::render

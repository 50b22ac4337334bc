// The unit meshes behind MeshRenderer's shapes: outward winding (what back-face culling keeps),
// unit extents (a renderer's size is a plain scale), and the capsule's two stretchable halves.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/render/MeshDetail.h"
#include "engine/render/PrimitiveMesh.h"

#include "tests/support/ParamName.h"

namespace {

using fb::MeshRenderer;
using fb::render::BuildPrimitive;
using fb::render::MeshData;

struct ShapeCase {
  const char* name;
  MeshRenderer::Shape shape;
  glm::vec3 extent;  // full size along each axis
};
std::ostream& operator<<(std::ostream& os, const ShapeCase& c) { return os << c.name; }

class Primitive : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(Primitive, every_triangle_faces_out_of_the_shape) {
  const MeshData m = BuildPrimitive(GetParam().shape);
  ASSERT_FALSE(m.indices.empty());
  ASSERT_EQ(m.indices.size() % 3, 0u);
  int faces = 0;
  for (size_t i = 0; i < m.indices.size(); i += 3) {
    ASSERT_LT(m.indices[i + 2], m.vertices.size());
    const auto &a = m.vertices[m.indices[i]], &b = m.vertices[m.indices[i + 1]],
               &c = m.vertices[m.indices[i + 2]];
    glm::vec3 n = glm::cross(b.position - a.position, c.position - a.position);
    if (glm::length(n) < 1e-7f) {
      // Only the capsule's middle band is flat in the unit mesh (its stretch opens it up): any
      // other triangle of no area is work for nothing.
      EXPECT_FALSE(a.stretch == b.stretch && b.stretch == c.stretch)
          << "triangle " << i / 3 << " has no area";
      continue;
    }
    glm::vec3 shading = a.normal + b.normal + c.normal;
    EXPECT_GT(glm::dot(n, shading), 0.0f) << "triangle " << i / 3 << " winds inward";
    ++faces;
  }
  EXPECT_GT(faces, 0);
}

TEST_P(Primitive, spans_its_unit_extent_centred_on_the_origin_with_unit_normals) {
  const MeshData m = BuildPrimitive(GetParam().shape);
  glm::vec3 lo(1e9f), hi(-1e9f);
  for (const auto& v : m.vertices) {
    lo = glm::min(lo, v.position);
    hi = glm::max(hi, v.position);
    EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
  }
  const glm::vec3 e = GetParam().extent;
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(hi[k] - lo[k], e[k], 1e-4f) << "axis " << k;
    EXPECT_NEAR(hi[k] + lo[k], 0.0f, 1e-4f) << "axis " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Primitive,
    ::testing::Values(ShapeCase{"Box", MeshRenderer::Shape::Box, {1, 1, 1}},
                      ShapeCase{"Capsule", MeshRenderer::Shape::Capsule, {1, 1, 1}},
                      ShapeCase{"Cylinder", MeshRenderer::Shape::Cylinder, {1, 1, 1}},
                      ShapeCase{"Cone", MeshRenderer::Shape::Cone, {1, 1, 1}},
                      ShapeCase{"Sphere", MeshRenderer::Shape::Sphere, {1, 1, 1}},
                      ShapeCase{"Plane", MeshRenderer::Shape::Plane, {1, 0, 1}}),
    fbtest::ParamName());

// Each level of detail of a round shape (MeshDetail) is a mesh of its own: closed (every edge
// between two faces that run along it in opposite directions, once the doubled seams and poles
// are welded), facing out, spanning the same unit box as the finest, and with fewer triangles
// than the level before it. A gap or a flipped face would show as a hole or a missing side
// only at the distance where that level is drawn.
class PrimitiveLevel : public ::testing::TestWithParam<std::tuple<MeshRenderer::Shape, int>> {};

TEST_P(PrimitiveLevel, is_closed_faces_out_spans_the_unit_box_and_is_coarser_than_the_last) {
  const auto [shape, level] = GetParam();
  const MeshData m = BuildPrimitive(shape, fb::render::DetailSegments(shape, level));
  // Welded by position and capsule half, as the edge filter welds them.
  std::map<std::tuple<long, long, long, long>, uint32_t> weld;
  std::vector<uint32_t> id;
  for (const auto& v : m.vertices) {
    auto q = [](float x) { return std::lround(static_cast<double>(x) * 1e4); };
    id.push_back(
        weld.emplace(std::tuple{q(v.position.x), q(v.position.y), q(v.position.z), q(v.stretch)},
                     static_cast<uint32_t>(weld.size()))
            .first->second);
  }
  std::map<std::pair<uint32_t, uint32_t>, int> directed;
  for (size_t i = 0; i < m.indices.size(); i += 3) {
    const auto &a = m.vertices[m.indices[i]], &b = m.vertices[m.indices[i + 1]],
               &cv = m.vertices[m.indices[i + 2]];
    const glm::vec3 n = glm::cross(b.position - a.position, cv.position - a.position);
    if (glm::length(n) > 1e-7f) {
      EXPECT_GT(glm::dot(n, a.normal + b.normal + cv.normal), 0.0f)
          << "triangle " << i / 3 << " winds inward";
    }
    for (int k = 0; k < 3; ++k) ++directed[{id[m.indices[i + k]], id[m.indices[i + (k + 1) % 3]]}];
  }
  for (const auto& [ends, count] : directed) {
    EXPECT_EQ(count, 1) << "edge " << ends.first << "-" << ends.second << " runs one way twice";
    EXPECT_EQ(directed.count({ends.second, ends.first}), 1u)
        << "edge " << ends.first << "-" << ends.second << " has a face on one side only";
  }
  glm::vec3 lo(1e9f), hi(-1e9f);
  for (const auto& v : m.vertices) {
    lo = glm::min(lo, v.position);
    hi = glm::max(hi, v.position);
  }
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(lo[k], -0.5f, 1e-5f) << "axis " << k;
    EXPECT_NEAR(hi[k], 0.5f, 1e-5f) << "axis " << k;
  }
  if (level > 0) {
    const MeshData finer = BuildPrimitive(shape, fb::render::DetailSegments(shape, level - 1));
    EXPECT_LT(m.indices.size(), finer.indices.size());
  }
}

std::string LevelName(const ::testing::TestParamInfo<std::tuple<MeshRenderer::Shape, int>>& info) {
  static const char* const kNames[] = {"Box", "Capsule", "Cylinder", "Cone", "Sphere", "Plane"};
  return std::string(kNames[static_cast<int>(std::get<0>(info.param))]) +
         std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(
    Levels, PrimitiveLevel,
    ::testing::Combine(::testing::Values(MeshRenderer::Shape::Sphere, MeshRenderer::Shape::Capsule,
                                         MeshRenderer::Shape::Cylinder, MeshRenderer::Shape::Cone),
                       ::testing::Range(0, fb::render::kDetailLevels)),
    LevelName);

// The vertex shader pulls the halves apart by the instance's stretch: every vertex must belong
// to exactly one half, the upper one above the equator, or a long capsule tears.
TEST(PrimitiveCapsule, upper_half_stretches_up_and_lower_half_down) {
  const MeshData m = BuildPrimitive(MeshRenderer::Shape::Capsule);
  int up = 0, down = 0;
  for (const auto& v : m.vertices) {
    ASSERT_TRUE(v.stretch == 1.0f || v.stretch == -1.0f) << "stretch " << v.stretch;
    if (v.position.y > 1e-5f) {
      EXPECT_EQ(v.stretch, 1.0f);
    }
    if (v.position.y < -1e-5f) {
      EXPECT_EQ(v.stretch, -1.0f);
    }
    (v.stretch > 0 ? up : down)++;
  }
  EXPECT_EQ(up, down);
  // Stretched by s, the capsule spans 1 + 2s: the equator triangles join the two halves.
  bool joined = false;
  for (size_t i = 0; i < m.indices.size(); i += 3) {
    float s0 = m.vertices[m.indices[i]].stretch, s1 = m.vertices[m.indices[i + 1]].stretch,
          s2 = m.vertices[m.indices[i + 2]].stretch;
    joined |= !(s0 == s1 && s1 == s2);
  }
  EXPECT_TRUE(joined);
}

// Floors are drawn with their top split into small squares (their fog is blended from the
// corners): the same unit box, its top wholly covered, facing up, by triangles no bigger than
// half a square.
TEST(SplitTopBox, covers_the_whole_top_in_small_outward_triangles) {
  constexpr int kCells = 8;
  const MeshData m = fb::render::BuildSplitTopBox(kCells);
  float topArea = 0.0f;
  for (size_t i = 0; i < m.indices.size(); i += 3) {
    const auto &a = m.vertices[m.indices[i]], &b = m.vertices[m.indices[i + 1]],
               &c = m.vertices[m.indices[i + 2]];
    const glm::vec3 n = glm::cross(b.position - a.position, c.position - a.position);
    EXPECT_GT(glm::dot(n, a.normal), 0.0f) << "triangle " << i / 3 << " winds inward";
    if (a.normal.y < 0.5f) continue;
    EXPECT_NEAR(a.position.y, 0.5f, 1e-6f);
    EXPECT_NEAR(0.5f * glm::length(n), 0.5f / (kCells * kCells), 1e-6f);
    topArea += 0.5f * glm::length(n);
  }
  EXPECT_NEAR(topArea, 1.0f, 1e-4f);
  glm::vec3 lo(1e9f), hi(-1e9f);
  for (const auto& v : m.vertices) {
    lo = glm::min(lo, v.position);
    hi = glm::max(hi, v.position);
  }
  EXPECT_EQ(lo, glm::vec3(-0.5f));
  EXPECT_EQ(hi, glm::vec3(0.5f));
}

}  // namespace

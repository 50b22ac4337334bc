#include "engine/render/EdgeMesh.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using fb::MeshRenderer;
using fb::render::BuildPrimitive;
using fb::render::FindEdges;
using fb::render::MeshEdge;

// The edges each unit mesh offers the edge filter: folds and borders, which show from any side
// they face, and the lines between the faces of a round side, which show only as its outline.
// The meshes double their seams and poles; the counts hold only if those are welded away and
// the diagonals of flat quads are dropped.
struct ShapeEdges {
  MeshRenderer::Shape shape;
  int segments;
  int creases;
  int outlines;
};

std::string ShapeName(const ::testing::TestParamInfo<ShapeEdges>& info) {
  static const char* const kNames[] = {"box", "capsule", "cylinder", "cone", "sphere", "plane"};
  return std::string(kNames[static_cast<int>(info.param.shape)]) + "_" +
         std::to_string(info.param.segments);
}

class EdgeMeshShapes : public ::testing::TestWithParam<ShapeEdges> {};

TEST_P(EdgeMeshShapes, finds_every_fold_and_outline_once) {
  const ShapeEdges& c = GetParam();
  int creases = 0, outlines = 0;
  for (const MeshEdge& e : FindEdges(BuildPrimitive(c.shape, c.segments)))
    ++(e.crease ? creases : outlines);
  EXPECT_EQ(creases, c.creases);
  EXPECT_EQ(outlines, c.outlines);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, EdgeMeshShapes,
    ::testing::Values(
        // 12 folds; the face diagonals never show.
        ShapeEdges{MeshRenderer::Shape::Box, 20, 12, 0},
        // 4 open borders.
        ShapeEdges{MeshRenderer::Shape::Plane, 20, 4, 0},
        // The two rims, and a line down the side per segment.
        ShapeEdges{MeshRenderer::Shape::Cylinder, 20, 40, 20},
        // The base's rim, and a line from the tip per segment.
        ShapeEdges{MeshRenderer::Shape::Cone, 20, 20, 20},
        // 8 bands of 16 meridian pieces, 7 latitude rings of 16.
        ShapeEdges{MeshRenderer::Shape::Sphere, 16, 0, 8 * 16 + 7 * 16},
        // The sphere's bands plus the straight middle (16 lines down it, and the diagonals of
        // its quads, flat until stretched), its rings plus the doubled equator.
        ShapeEdges{MeshRenderer::Shape::Capsule, 16, 0, 9 * 16 + 8 * 16 + 16},
        // The coarser levels of detail: their faces fold by 30 and 45 degrees, more than a crease
        // takes, but round meshes shade smoothly across (their vertices' normals are shared), so
        // their lines are still outlines only; the cone's lines from the tip, whose normals
        // differ from face to face, fold by 40 degrees into creases.
        ShapeEdges{MeshRenderer::Shape::Sphere, 12, 0, 6 * 12 + 5 * 12},
        ShapeEdges{MeshRenderer::Shape::Sphere, 8, 0, 4 * 8 + 3 * 8},
        ShapeEdges{MeshRenderer::Shape::Capsule, 8, 0, 5 * 8 + 4 * 8 + 8},
        ShapeEdges{MeshRenderer::Shape::Cylinder, 8, 16, 8},
        ShapeEdges{MeshRenderer::Shape::Cone, 8, 16, 0}),
    ShapeName);

// The straight middle of a capsule is the only place its outline runs lengthwise: its lines go
// from the upper half (stretch +1) to the lower (-1) and face outward, so they move apart with
// the capsule's length.
TEST(EdgeMesh, a_capsule_keeps_the_lines_down_its_middle) {
  int middle = 0;
  for (const MeshEdge& e : FindEdges(BuildPrimitive(MeshRenderer::Shape::Capsule, 16))) {
    if (e.fromStretch == e.toStretch) continue;
    ++middle;
    EXPECT_NEAR(e.normalA.y, 0.0f, 1e-4f);
    EXPECT_GT(glm::dot(e.normalA, e.from), 0.0f) << "normal points into the capsule";
  }
  EXPECT_EQ(middle, 2 * 16);  // the side lines and the quads' diagonals
}

}  // namespace

#pragma once
// PrimitiveMesh: the unit meshes behind MeshRenderer's shapes.
//
// Every mesh is centred on the origin and spans 1 unit along each axis it has (a sphere of
// diameter 1, a box of 1 x 1 x 1, a cylinder and a cone of diameter 1 and height 1, a plane of
// 1 x 1 in x-z facing +y), so that a renderer's `size` is a plain scale. Triangles wind
// clockwise seen from outside in the world's left-handed axes (x right, y up, z forward): the
// plain cross product (b - a) x (c - a) of every triangle points out of the shape.
//
// The capsule is a unit sphere cut at its equator: vertices of the upper half carry stretch +1,
// of the lower half -1, and the vertex shader moves them apart by the instance's stretch, so one
// mesh draws capsules of any length without squashing their caps. No triangle has zero area
// but those of the capsule's middle band, which open up as it is stretched.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/visual/MeshRenderer.h"

namespace fb::render {

struct MeshVertex {
  glm::vec3 position;
  glm::vec3 normal;
  float stretch;  // -1, 0 or +1 (capsule halves)
};

struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
};

inline constexpr int kShapeCount = 6;

// The unit mesh of a shape; `segments` is the number of steps around the vertical axis [Limit:
// >= 3; a multiple of 4 puts corners on the unit box's sides, so that the mesh spans all of it]
// (MeshDetail picks it per level of detail); a sphere or capsule has half as many rings from
// pole to pole, at least four, an even number.
MeshData BuildPrimitive(MeshRenderer::Shape shape, int segments = 20);

// The unit box with its top face split into `cells` x `cells` squares (at least one): the same
// surface, with corners often enough across it for a value worked out per corner and blended
// (a floor's fog) to stay close to the value at every point. Its indices list the other five
// faces first, then the squares, six indices each, square (i, j) (the i-th along x, the j-th
// along z) at i * cells + j: the renderer draws the squares apart by that order.
MeshData BuildSplitTopBox(int cells);

}  // namespace fb::render

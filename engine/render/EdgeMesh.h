#pragma once
// EdgeMesh: the edges of a unit mesh (PrimitiveMesh) where its picture can have a hard line,
// for the edge filter, which smooths only along such lines.
//
// An edge shows as a line on screen when it is a crease (the faces on its two sides meet at more
// than kCreaseDegrees, and the shading does not carry across it: their vertices' normals differ
// there) or an open border (one face), or when one of its two faces turns toward the eye and the
// other away (the outline). A round mesh's folds, shaded smoothly, are never creases however
// coarse the mesh. Vertices are welded by
// position and capsule stretch, so the doubled seams and poles of the round meshes add no edges;
// triangles that collapse to a line or a point are left out.
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/PrimitiveMesh.h"

namespace fb::render {

struct MeshEdge {
  glm::vec3 from{0.0f}, to{0.0f};  // unit-mesh positions of the two ends
  float fromStretch = 0.0f, toStretch = 0.0f;
  // The outward normals of the faces on either side (the same twice on an open border); for the
  // capsule's middle, whose triangles are flat in the unit mesh, the mean of the vertex normals.
  glm::vec3 normalA{0.0f}, normalB{0.0f};
  bool crease = false;  // a fold, or an open border
};

inline constexpr float kCreaseDegrees = 30.0f;

// Every edge of `mesh` that can show, once, in the order first met: edges between faces of one
// plane (the diagonals of flat quads) never do and are left out.
std::vector<MeshEdge> FindEdges(const MeshData& mesh);

// Whether `edge` can show from `eye` (in the unit mesh's space, `stretch` the instance's capsule
// stretch), for PrimitiveMesh's shapes, which are convex: an outline between a face toward the
// eye and one away, or a crease or open border beside a face toward the eye (one between faces
// turned away is behind the shape, or, on the plane, culled with it).
bool ShowsFrom(const MeshEdge& edge, const glm::vec3& eye, float stretch);

}  // namespace fb::render

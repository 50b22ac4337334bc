#pragma once
// MeshDetail: how finely a round shape is built for the size it takes on screen.
//
// A round shape (sphere, capsule, cylinder, cone) has kDetailLevels meshes, level 0 the finest,
// each with fewer steps around its axis than the one before; the box and the plane have one. A
// ring of n steps drawn r pixels wide strays from the true circle by r (1 - cos(pi / n)) at the
// middle of each step (the mesh's corners lie on the surface, its flat faces inside it), so a
// level is used only where that stays within kMaxChordPixels: the outline does not visibly facet,
// and the coarser meshes save the software renderer's vertex work and the many small triangles'
// shading where nobody could see their facets. Every level's step count is a multiple of four,
// so each level spans the same unit box: switching levels never changes a shape's extent.
#include <glm/glm.hpp>

#include "engine/visual/MeshRenderer.h"

namespace fb::render {

inline constexpr int kDetailLevels = 3;
// How far (pixels, or shadow map texels) a level's facets may stray from the true outline.
inline constexpr float kMaxChordPixels = 0.5f;

// Whether `shape` has levels of detail (a curved side).
bool IsRound(MeshRenderer::Shape shape);

// Steps around the vertical axis of `shape`'s mesh at `level` [Limit: 0 <= level <
// kDetailLevels]; the box and the plane have none to step, and give the finest count.
int DetailSegments(MeshRenderer::Shape shape, int level);

// The coarsest level of `shape` whose outline strays by at most kMaxChordPixels for a curve of
// `radius` pixels (or texels): level 0 for a radius too large for any coarser one, for one that
// is not a number and for every shape that is not round; the coarsest for zero or less.
int DetailLevelFor(MeshRenderer::Shape shape, float radius);

// The largest radius of the curve of a round `shape` under `model` (world units): half the
// longest of the model's axes that the curve spans (all three for the sphere and the capsule,
// whose caps curve up and down too; x and z for the cylinder and the cone). A capsule's length
// (its stretch) adds no curve. Exact for a rotated and scaled mesh; not an upper bound under a
// shear.
float CurveRadius(MeshRenderer::Shape shape, const glm::mat4& model);

// A camera's view for the choice of levels: where the eye is, the unit vector it looks along,
// and the pixels that one world unit spans at one unit's depth (half the viewport's height times
// the projection's y scale).
struct DetailView {
  glm::vec3 eye{0.0f};
  glm::vec3 forward{0.0f, 0.0f, 1.0f};
  float pixelsPerUnit = 1.0f;
};

// How many pixels a curve of `radius` world units around `centre` spans at most in `view`, for a
// shape whose bounding sphere there has radius `bound`: at the nearest depth the sphere reaches,
// and stretched as perspective stretches what lies off the view's axis. Infinite when the sphere
// reaches the eye's plane or behind it (nothing coarse may show there); zero for a radius of zero
// or less (a radius that is not a number stays one, and DetailLevelFor takes it as the finest).
float PixelsOnScreen(const DetailView& view, const glm::vec3& centre, float bound, float radius);

}  // namespace fb::render

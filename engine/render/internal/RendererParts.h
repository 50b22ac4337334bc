#pragma once
// What the renderer's passes share (Renderer.cpp and its Renderer*.cpp passes): the programs, the
// instance layout, the mesh slots, and where a caster's shadow can reach in the shadow map. Only
// the renderer includes it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/GL.h"
#include "engine/render/MeshDetail.h"
#include "engine/render/PrimitiveMesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneDraw.h"

namespace fb::render {

// Kept to the common ground of GLSL 3.30 and GLSL ES 3.00; only the version line differs.
inline constexpr const char* kVersionES = "#version 300 es\n";
#if defined(__EMSCRIPTEN__)
inline constexpr const char* kVersion = kVersionES;  // WebGL2 takes only GLSL ES
#else
inline constexpr const char* kVersion = "#version 330 core\n";
#endif

// A floor's top is split into this many squares a side (Game2's 40-unit ground: 1.7-unit
// squares), for two things. The fog is blended from the squares' corners: over a triangle with
// legs s seen from d away the blended distance is out by at most s * s / (4 * d), a fraction of a
// step of 8-bit colour here. And the squares no caster's shadow reaches are drawn without the
// shadow lookups (DrawFloors): the finer the split, the more of the ground is found free of
// shadow, but a software renderer shades the pixels along every triangle's edges once for each
// side. Instructions a frame of Game2's match with soft shadows and anti-aliasing, by squares a
// side: 8: 147.6 M (before the free squares), 16: 145.5 M, 24: 143.6 M, 32: 144.5 M, 64: 155.5 M.
inline constexpr int kFloorCells = 24;

// Per instance: the model matrix, the normal matrix's columns (the first's w the capsule's
// stretch) and the colour.
inline constexpr size_t kInstanceFloats = 16 + 12 + 4;
inline constexpr GLsizei kInstanceStride = static_cast<GLsizei>(kInstanceFloats * sizeof(float));

// The renderer's programs: a vertex and a fragment source, and the switches compiled into both.
struct ProgramSource {
  const char* vertex;
  const char* fragment;
  const char* defines;
};
enum ProgramId : size_t {
  kLitPlain,
  kLitHard,
  kLitSoft,
  kLitPlainNear,
  kLitHardNear,
  kLitSoftNear,
  kLitPlainFloor,
  kLitHardFloor,
  kLitSoftFloor,
  kSilhouette,
  kDepth,
  kShafts,
  kPostSmooth,
  kPostSmoothOffScreen,
  kProgramCount
};
// One per ProgramId (RendererShaders.cpp).
extern const ProgramSource kPrograms[kProgramCount];

// Compiles and links `source` under `version`; 0 with the reason in `error` on failure.
unsigned Link(const ProgramSource& source, std::string& error, const char* version = kVersion);

inline GLint Loc(unsigned program, const char* name) { return glGetUniformLocation(program, name); }

// A mesh slot's shape and level of detail (Renderer::kMeshSlots), and whether it holds a mesh.
inline MeshRenderer::Shape SlotShape(size_t slot) {
  return static_cast<MeshRenderer::Shape>(slot / kDetailLevels);
}
inline int SlotLevel(size_t slot) { return static_cast<int>(slot % kDetailLevels); }
inline size_t SlotOf(size_t shape, int level) {
  return shape * kDetailLevels + static_cast<size_t>(level);
}
inline bool SlotUsed(size_t slot) { return SlotLevel(slot) == 0 || IsRound(SlotShape(slot)); }
inline MeshData SlotMesh(size_t slot) {
  return BuildPrimitive(SlotShape(slot), DetailSegments(SlotShape(slot), SlotLevel(slot)));
}

// Where a caster's shadow can reach in the shadow map (RendererShadowMap.cpp).
// Where in the shadow map (the light's orthographic view: x and y as the map lies) a caster can
// be drawn: its unit box (a capsule's stretch included) seen along the light, a centre and the
// pictures of the box's three edges, the box's picture being every sum of the centre and up to
// half of each edge either way (a hexagon).
CasterBox CasterBoxOf(const MeshInstance& caster, const glm::mat4& lightViewProj);
// Whether some caster's box in the map, other than `target`'s own, comes within `reach` of
// `target`'s box (both hexagons).
bool ShadowCanReach(const CasterBox& target, const std::vector<CasterBox>& casters, float reach);
// The squares of a floor's split top (cells x cells; square (i, j) the i-th along the box's x and
// the j-th along its z, at i * cells + j in `shadowed`) that a caster's shadow can darken, set
// to 1, the rest to 0. A lookup at a point of the floor reads only texels within `reach` of that
// point in the map (the filter's and the soft pair's spread), so a square whose picture in the
// map keeps `reach` clear of every caster's box reads nothing but the map's clear depth: lit.
// The floor's own box does not count (its top cannot shade itself: the lookups' bias keeps it
// lit). Both pictures are convex (the square's a parallelogram, the box's a hexagon), so they
// are apart exactly when the normal of one of their sides parts them.
void MarkShadowedSquares(const MeshInstance& floor, const glm::mat4& lightViewProj, int cells,
                         const std::vector<CasterBox>& casters, float reach,
                         std::vector<uint8_t>& shadowed);

}  // namespace fb::render

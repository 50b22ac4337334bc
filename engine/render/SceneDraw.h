#pragma once
// SceneDraw: what the renderer draws this frame, read from the scene after LateUpdate.
//
// Collect walks the active hierarchy once and files every enabled MeshRenderer as an instance
// of its shape, with its world matrix (object world x offset x size). Characters (objects with a
// Character-model Animator) are drawn as jointed figures posed from the Animator's state in
// place of their body capsule, and the rest of their renderers ride along with the figure's
// fall; gates sink into the ground as they open. Particle systems become fading ground marks.
// No GL here: the GPU side (Renderer) only uploads these lists.
#include <array>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/PrimitiveMesh.h"

namespace fb {
class Scene;
class Animator;
class Light;
class Camera;
}  // namespace fb

namespace fb::render {

struct MeshInstance {
  glm::mat4 model{1.0f};
  glm::vec4 color{1.0f};
  float stretch = 0.0f;  // capsule: half-length added to each cap, in mesh units
  bool castShadows = true;
};

struct LightSetup {
  glm::vec3 direction{0.3f, -0.8f, 0.5f};  // where the light travels, normalised
  glm::vec3 color{1.0f, 0.96f, 0.88f};     // colour x intensity
  glm::vec3 ambient{0.35f, 0.38f, 0.45f};
  glm::vec3 fogColor{0.45f, 0.55f, 0.65f};
  float fogStart = 25.0f, fogEnd = 70.0f;
  bool fromScene = false;
};

struct DrawList {
  // Instances by shape (MeshRenderer::Shape as index); opaque ones are drawn first, then the
  // figures, then the translucent ones (alpha below 1) and the ground marks without writing depth.
  std::array<std::vector<MeshInstance>, kShapeCount> opaque;
  std::array<std::vector<MeshInstance>, kShapeCount> translucent;
  // The opaque parts of the characters' figures and of what they carry (a hat): drawn after the
  // rest of the opaque scene, first faintly where the scenery hides them, then as they are (so
  // one figure never ghosts through another).
  std::array<std::vector<MeshInstance>, kShapeCount> figureParts;
  LightSetup light;
  size_t renderers = 0;  // MeshRenderers seen (figures count as one)
  size_t figures = 0;
  size_t marks = 0;

  void Clear();
  size_t instanceCount() const;
};

// Fills `out` from the scene's active objects.
void Collect(const Scene& scene, DrawList& out);

// The figure's pieces for one character, in the body renderer's local frame (for tests and the
// collector): `pose` is the whole-figure transform (bob, fall) about the feet, and the parts
// come already multiplied by it.
struct FigurePose {
  glm::mat4 pose{1.0f};
  std::vector<MeshInstance> parts[kShapeCount];
};
// `size` and `offset` are the body capsule's; `time` drives the idle breathing.
void BuildFigure(const Animator& animator, const glm::vec3& size, const glm::vec3& offset,
                 const glm::vec4& color, float time, FigurePose& out);

}  // namespace fb::render

// The camera's light shafts, blended over the finished picture on a coarse grid of cells.
#include "engine/render/Renderer.h"

#include <algorithm>

#include "engine/camera/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/render/internal/RendererParts.h"
#include "engine/visual/LightShafts.h"

namespace fb::render {

namespace {

// Light shafts: the gradient (LightShafts::ColourAt) is worked out on the CPU at the corners of a
// grid over the screen and blended across each cell, and only cells with some light are drawn:
// a software renderer pays per pixel, and the gradient and its shafts change slowly.
constexpr int kShaftCellsX = 64, kShaftCellsY = 36;
// Where the gradient is smooth, blocks of up to this many cells on a side are drawn as one quad:
// a software renderer pays for every small triangle's edges and set-up.
constexpr int kShaftBlock = 4;
static_assert(kShaftCellsX % kShaftBlock == 0 && kShaftCellsY % kShaftBlock == 0);

}  // namespace

const LightShafts* Renderer::ActiveShafts(const Camera& camera) {
  const LightShafts* fx = camera.GetComponent<LightShafts>();
  return fx && fx->enabled() ? fx : nullptr;
}

void Renderer::FillShaftGrid(const LightShafts& fx, int width, int height) {
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  constexpr int cols = kShaftCellsX + 1, rows = kShaftCellsY + 1;
  _shaftCorners.resize(static_cast<size_t>(cols * rows) * 6);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) {
      const glm::vec2 uv(static_cast<float>(x) / kShaftCellsX,
                         static_cast<float>(y) / kShaftCellsY);
      const glm::vec4 c = fx.ColourAt(uv, aspect);
      float* v = &_shaftCorners[static_cast<size_t>(y * cols + x) * 6];
      // Premultiplied: the blend then takes the colour as it is.
      v[0] = uv.x, v[1] = uv.y, v[2] = c.x * c.w, v[3] = c.y * c.w, v[4] = c.z * c.w, v[5] = c.w;
    }
}

uint32_t Renderer::ShaftCorner(int x, int y) {
  return static_cast<uint32_t>(y * (kShaftCellsX + 1) + x);
}

glm::vec4 Renderer::ShaftLight(int x, int y) const {
  const float* v = &_shaftCorners[ShaftCorner(x, y) * 6];
  return {v[2], v[3], v[4], v[5]};
}

void Renderer::AddShaftCells(int x, int y, int size) {
  // Nothing to see where every corner is dark.
  bool lit = false;
  for (int j = 0; j <= size && !lit; ++j)
    for (int i = 0; i <= size && !lit; ++i)
      lit = _shaftCorners[ShaftCorner(x + i, y + j) * 6 + 5] > 0.002f;
  if (!lit) return;
  // One quad for the block where it draws every corner inside within two steps of 8-bit colour
  // of what the cells would (the cells themselves are further than that from the gradient where
  // it bends): the two triangles (a b d, a d c) split the block along the cells' own diagonals,
  // so the cells' picture differs from the quad's most at their corners.
  const glm::vec4 a = ShaftLight(x, y), b = ShaftLight(x + size, y), c = ShaftLight(x, y + size),
                  d = ShaftLight(x + size, y + size);
  bool flat = true;
  for (int j = 0; j <= size && flat; ++j)
    for (int i = 0; i <= size && flat; ++i) {
      const float u = static_cast<float>(i) / static_cast<float>(size),
                  v = static_cast<float>(j) / static_cast<float>(size);
      const glm::vec4 quad = u >= v ? a + (b - a) * u + (d - b) * v : a + (d - c) * u + (c - a) * v;
      const glm::vec4 off = glm::abs(quad - ShaftLight(x + i, y + j));
      flat = std::max({off.x, off.y, off.z, off.w}) <= 2.0f / 255.0f;
    }
  if (size == 1 || flat) {
    const uint32_t ia = ShaftCorner(x, y), ib = ShaftCorner(x + size, y),
                   ic = ShaftCorner(x, y + size), id = ShaftCorner(x + size, y + size);
    _shaftIndices.insert(_shaftIndices.end(), {ia, ib, id, ia, id, ic});
    return;
  }
  const int half = size / 2;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) AddShaftCells(x + i * half, y + j * half, half);
}

void Renderer::LightShaftsPass(const LightShafts& fx, int width, int height) {
  FillShaftGrid(fx, width, height);
  _shaftIndices.clear();
  for (int y = 0; y < kShaftCellsY; y += kShaftBlock)
    for (int x = 0; x < kShaftCellsX; x += kShaftBlock) AddShaftCells(x, y, kShaftBlock);
  if (_shaftIndices.empty()) return;
  glUseProgram(_programs[kShafts]);
  glBindVertexArray(_shaftsVao);
  glBindBuffer(GL_ARRAY_BUFFER, _shaftsVbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_shaftCorners.size() * sizeof(float)),
               _shaftCorners.data(), GL_STREAM_DRAW);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(_shaftIndices.size() * sizeof(uint32_t)),
               _shaftIndices.data(), GL_STREAM_DRAW);
  // The colours come premultiplied by their alpha, and the picture's alpha is left as it is: an
  // additive blend is then a plain saturating add, the cheapest a software renderer has.
  glEnable(GL_BLEND);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  if (fx.blend == LightShafts::Blend::Additive)
    glBlendFunc(GL_ONE, GL_ONE);
  else
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(_shaftIndices.size()), GL_UNSIGNED_INT,
                 nullptr);
  ++_stats.drawCalls;
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace fb::render

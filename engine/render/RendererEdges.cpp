// Anti-aliasing: the picture drawn off screen or read back from the window, and the edge filter
// drawn along the creases and outlines of what the camera sees.
#include "engine/render/Renderer.h"

#include <algorithm>

#include <glm/gtc/type_ptr.hpp>

#include "engine/camera/Camera.h"
#include "engine/core/Transform.h"
#include "engine/render/EdgeMesh.h"
#include "engine/render/internal/RendererParts.h"

namespace fb::render {

namespace {

// The order the window's picture is read back in: on the desktop blue first, as the window keeps
// its pixels, so that the read is a plain memory copy (WebGL reads red first only).
#if defined(__EMSCRIPTEN__)
constexpr GLenum kReadBackOrder = GL_RGBA;
#else
constexpr GLenum kReadBackOrder = GL_BGRA;
#endif
// Rows of the picture read back and uploaded at a time: a band of 1280 pixels is 320 KB, so it
// is still in the cache when it is uploaded.
constexpr int kReadBackRows = 64;

// The bound texture's sampling for the edge filter: whole texels only.
void SetNearestClamped() {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

}  // namespace

bool Renderer::EnsureSceneTarget(int width, int height) {
  if (_sceneFbo && _sceneSize == glm::ivec2(width, height)) return _sceneTargetOk;
  if (!_sceneFbo) {
    glGenFramebuffers(1, &_sceneFbo);
    glGenTextures(1, &_sceneColor);
    glGenTextures(1, &_sceneDepth);
    glGenTextures(1, &_readBack);
  }
  glBindTexture(GL_TEXTURE_2D, _sceneColor);
#if defined(__EMSCRIPTEN__)
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
#else
  // Blue first, as a desktop window's pixels are: a software renderer then copies the picture to
  // the window without swapping channels (the copy costs a third less).
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
#endif
  SetNearestClamped();
  // Its depth is read too: a strip of an edge hidden behind something nearer is left out.
  glBindTexture(GL_TEXTURE_2D, _sceneDepth);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, width, height, 0, GL_DEPTH_COMPONENT,
               GL_UNSIGNED_INT, nullptr);
  SetNearestClamped();
  // The window's bytes as they come, blue first, into a texture that takes them as they are (as
  // red first: a software renderer then stores them with a memory copy); the filter swaps back.
  glBindTexture(GL_TEXTURE_2D, _readBack);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  SetNearestClamped();
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, _sceneFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _sceneColor, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, _sceneDepth, 0);
  _sceneTargetOk = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  _sceneSize = {width, height};
  return _sceneTargetOk;
}

void Renderer::InitEdgeStrips() {
  // The same meshes as the scene's (Init), level by level, so the outlines lie where the
  // picture's do.
  for (size_t s = 0; s < kMeshSlots; ++s)
    _shapeEdges[s] = SlotUsed(s) ? FindEdges(SlotMesh(s)) : std::vector<MeshEdge>{};
  glGenVertexArrays(1, &_strips.vao);
  glBindVertexArray(_strips.vao);
  glGenBuffers(1, &_strips.vbo);
  glBindBuffer(GL_ARRAY_BUFFER, _strips.vbo);
  constexpr GLsizei kStride = kStripFloats * sizeof(float);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride, nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, kStride,
                        reinterpret_cast<void*>(3 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, kStride,
                        reinterpret_cast<void*>(6 * sizeof(float)));
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void Renderer::ReleaseEdgeStrips() {
  glDeleteVertexArrays(1, &_strips.vao);
  glDeleteBuffers(1, &_strips.vbo);
  _strips = Mesh{};
}

void Renderer::CollectEdgeStrips(const Camera& camera) {
  _stripCorners.clear();
  const glm::vec3 eye = camera.transform().position();
  for (const Batches* batches : {&_opaque, &_figures, &_translucent})
    for (size_t s = 0; s < kMeshSlots; ++s)
      for (const MeshInstance& inst : (*batches)[s]) {
        const glm::vec3 local = glm::vec3(glm::inverse(inst.model) * glm::vec4(eye, 1.0f));
        const glm::vec3 up(0.0f, inst.stretch, 0.0f);
        for (const MeshEdge& e : _shapeEdges[s]) {
          if (!ShowsFrom(e, local, inst.stretch)) continue;
          const glm::vec3 a(inst.model * glm::vec4(e.from + e.fromStretch * up, 1.0f));
          const glm::vec3 b(inst.model * glm::vec4(e.to + e.toStretch * up, 1.0f));
          for (float end : {0.0f, 1.0f})
            _stripCorners.insert(_stripCorners.end(), {a.x, a.y, a.z, b.x, b.y, b.z, end});
        }
      }
}

void Renderer::PrepareEdgeStrips(const Camera& camera) {
  CollectEdgeStrips(camera);
  glBindBuffer(GL_ARRAY_BUFFER, _strips.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_stripCorners.size() * sizeof(float)),
               _stripCorners.data(), GL_STREAM_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void Renderer::PostPass(const Camera& camera, int width, int height, bool readBack) {
  const bool offScreen = !readBack;
  if (offScreen) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _sceneFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _presentFbo);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  } else {
    // A band of rows at a time, each uploaded while it is still in the cache.
    const int rows = std::min(height, kReadBackRows);
    _pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(rows) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, _readBack);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (int y = 0; y < height; y += rows) {
      const int n = std::min(rows, height - y);
      glReadPixels(0, y, width, n, kReadBackOrder, GL_UNSIGNED_BYTE, _pixels.data());
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, width, n, GL_RGBA, GL_UNSIGNED_BYTE, _pixels.data());
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, _presentFbo);
  glViewport(0, 0, width, height);
  // The strips read the picture as it was and write over it (where two edges meet in a pixel,
  // the later one's blend is kept). In the window the scene's depth is there to test against.
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  if (offScreen) {
    glDisable(GL_DEPTH_TEST);
  } else {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
  }
  const unsigned program = _programs[offScreen ? kPostSmoothOffScreen : kPostSmooth];
  glUseProgram(program);
  const glm::mat4 viewProj = camera.projectionMatrix() * camera.viewMatrix();
  glUniformMatrix4fv(Loc(program, "u_viewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
  glUniform3fv(Loc(program, "u_eye"), 1, glm::value_ptr(camera.transform().position()));
  glUniform2f(Loc(program, "u_halfViewport"), 0.5f * static_cast<float>(width),
              0.5f * static_cast<float>(height));
  if (offScreen) {
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, _sceneDepth);
    glUniform1i(Loc(program, "u_pictureDepth"), 1);
    glActiveTexture(GL_TEXTURE0);
  }
  glBindTexture(GL_TEXTURE_2D, offScreen ? _sceneColor : _readBack);
  glUniform1i(Loc(program, "u_picture"), 0);
  glUniform1i(Loc(program, "u_blueFirst"), !offScreen && kReadBackOrder != GL_RGBA ? 1 : 0);
  const size_t lines = _stripCorners.size() / (2 * kStripFloats);
  glBindVertexArray(_strips.vao);
  if (lines) {
    glLineWidth(1.0f);
    // In two halves, the first rasterised while the second is set up.
    const size_t half = handOffPasses ? lines / 2 : 0;
    if (half) {
      glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(half * 2));
      HandOff();
    }
    glDrawArrays(GL_LINES, static_cast<GLint>(half * 2), static_cast<GLsizei>((lines - half) * 2));
    ++_stats.drawCalls;
  }
  _stats.edgeStrips = lines;
  glDepthMask(GL_TRUE);
  glDisable(GL_DEPTH_TEST);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace fb::render

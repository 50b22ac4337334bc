#include "engine/render/Renderer.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>

#include "engine/camera/Camera.h"
#include "engine/core/Scene.h"
#include "engine/render/RenderScale.h"
#include "engine/render/internal/RendererParts.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace fb::render {

Renderer::~Renderer() { Shutdown(); }

bool IsSoftwareRasterizer(std::string_view glRenderer) {
  std::string name(glRenderer);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (std::string_view cpu : {"llvmpipe", "softpipe", "software rasterizer", "swiftshader"})
    if (name.find(cpu) != std::string::npos) return true;
  return false;
}

bool Renderer::Init(std::string& error) {
  if (_ready) return true;
  static_assert(kProgramCount == kProgramSlots);
  for (size_t i = 0; i < kProgramCount; ++i) {
    _programs[i] = Link(kPrograms[i], error);
    if (!_programs[i]) {
      for (unsigned& p : _programs) {
        if (p) glDeleteProgram(p);
        p = 0;
      }
      return false;
    }
  }
  glGenVertexArrays(1, &_shaftsVao);
  glBindVertexArray(_shaftsVao);
  glGenBuffers(1, &_shaftsVbo);
  glBindBuffer(GL_ARRAY_BUFFER, _shaftsVbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                        reinterpret_cast<void*>(2 * sizeof(float)));
  glGenBuffers(1, &_shaftsIbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _shaftsIbo);
  glBindVertexArray(0);

  glGenBuffers(1, &_instanceVbo);
  // Every shape at each of its levels of detail, then the floors' box.
  for (size_t s = 0; s <= kMeshSlots; ++s) {
    if (s < kMeshSlots && !SlotUsed(s)) continue;
    MeshData data = s == kMeshSlots ? BuildSplitTopBox(kFloorCells) : SlotMesh(s);
    Mesh& m = s == kMeshSlots ? _floorMesh : _meshes[s];
    glGenVertexArrays(1, &m.vao);
    glBindVertexArray(m.vao);
    glGenBuffers(1, &m.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                 data.vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, stretch)));
    glGenBuffers(1, &m.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    m.indexCount = static_cast<int>(data.indices.size());
    if (s == kMeshSlots) _floorOrder = data.indices;
    glBindBuffer(GL_ARRAY_BUFFER, _instanceVbo);
    for (GLuint a = 3; a <= 10; ++a) {
      glEnableVertexAttribArray(a);
      glVertexAttribDivisor(a, 1);
    }
  }
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  InitEdgeStrips();
#if !defined(__EMSCRIPTEN__)
  const GLubyte* name = glGetString(GL_RENDERER);
  readBackPicture = name && IsSoftwareRasterizer(reinterpret_cast<const char*>(name));
  handOffPasses = readBackPicture;
#endif
  _ready = true;
  return true;
}

void Renderer::Shutdown() {
  if (!_ready) return;
  auto release = [](Mesh& m) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ibo);
    m = Mesh{};
  };
  for (Mesh& m : _meshes) release(m);
  release(_floorMesh);
  glDeleteBuffers(1, &_instanceVbo);
  for (unsigned& p : _programs) {
    if (p) glDeleteProgram(p);
    p = 0;
  }
  glDeleteVertexArrays(1, &_shaftsVao);
  glDeleteBuffers(1, &_shaftsVbo);
  glDeleteBuffers(1, &_shaftsIbo);
  _shaftsVao = _shaftsVbo = _shaftsIbo = 0;
  ReleaseEdgeStrips();
  if (_sceneFbo) {
    glDeleteFramebuffers(1, &_sceneFbo);
    glDeleteTextures(1, &_sceneColor);
    glDeleteTextures(1, &_sceneDepth);
    glDeleteTextures(1, &_readBack);
  }
  _sceneFbo = _sceneColor = _sceneDepth = _readBack = 0;
  _pixels = {};
  _sceneSize = {0, 0};
  _sceneTargetOk = false;
  _drawFbo = 0;
  ReleaseScaledTarget();
  if (_shadowFbo) glDeleteFramebuffers(1, &_shadowFbo);
  if (_shadowTex) glDeleteTextures(1, &_shadowTex);
  _shadowFbo = _shadowTex = 0;
  _shadowTexSize = 0;
  _ready = false;
}

void Renderer::BindInstances(const Mesh& mesh, size_t firstInstance) {
  glBindVertexArray(mesh.vao);
  glBindBuffer(GL_ARRAY_BUFFER, _instanceVbo);
  auto at = [&](size_t floatOffset) {
    return reinterpret_cast<void*>((firstInstance * kInstanceFloats + floatOffset) * sizeof(float));
  };
  for (GLuint c = 0; c < 4; ++c)
    glVertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, kInstanceStride, at(4 * c));
  for (GLuint c = 0; c < 3; ++c)
    glVertexAttribPointer(7 + c, 4, GL_FLOAT, GL_FALSE, kInstanceStride, at(16 + 4 * c));
  glVertexAttribPointer(10, 4, GL_FLOAT, GL_FALSE, kInstanceStride, at(28));
}

void Renderer::DrawBatches(const Batches& batches, size_t& cursor, bool shadowPass) {
  for (size_t s = 0; s < batches.size(); ++s) {
    size_t n = batches[s].size();
    if (n == 0) continue;
    const Mesh& m = _meshes[s];
    BindInstances(m, cursor);
    glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, nullptr,
                            static_cast<GLsizei>(n));
    ++_stats.drawCalls;
    (shadowPass ? _stats.shadowTriangles : _stats.triangles) +=
        n * static_cast<size_t>(m.indexCount / 3);
    cursor += n;
  }
}

void Renderer::Render(const Scene* scene, const Camera* camera, int width, int height,
                      const std::function<void()>& meanwhile) {
  _stats = RenderStats{};
  width = std::max(1, width);
  height = std::max(1, height);
  if (!_ready) {
    if (meanwhile) meanwhile();
    return;
  }
  if (timeSteps) {
    glFinish();
    _stepStart = std::chrono::steady_clock::now();
  }
  // Below full scale the scene is drawn into a smaller picture that is stretched over the window
  // at the end; the picture is then off screen already, so the edge filter never reads back.
  const int windowWidth = width, windowHeight = height;
  RenderScale::ScaledSize(width, height, std::clamp(renderScale, RenderScale::kLowestScale, 1.0f),
                          width, height);
  const bool scaled = scene && camera && (width != windowWidth || height != windowHeight) &&
                      EnsureScaledTarget(width, height);
  if (!scaled) width = windowWidth, height = windowHeight;
  _presentFbo = scaled ? _scaledFbo : 0;
  _stats.sceneWidth = width;
  _stats.sceneHeight = height;
  const bool readBack = readBackPicture && !scaled;
  // The edge filter reads the picture read back from the window or drawn off screen; without it
  // (or without a target to draw into) the scene goes straight to the window.
  const bool post = scene && camera && antiAliasing && EnsureSceneTarget(width, height);
  _drawFbo = post && !readBack ? _sceneFbo : _presentFbo;
  // The clear goes to the GPU at once: it runs while the scene is collected and the shadow map
  // set up, when there is nothing else to rasterise.
  ClearFrame(camera, width, height);
  HandOff();
  MarkStep(RenderStep::Clear);
  if (!scene || !camera) {
    if (meanwhile) meanwhile();
    return;
  }

  Collect(*scene, _list);
  _stats.renderers = _list.renderers;
  _stats.instances = _list.instanceCount();
  const ShadowView shadow = PlaceShadowMap(*camera);
  SelectInstances(*camera, shadow, height);
  UploadInstances();
  MarkStep(RenderStep::Upload);

#if defined(__SANITIZE_ADDRESS__)
  // A software GL driver builds and keeps code for each new draw state on the calling thread;
  // under ASan those are not the game's leaks. Scene reading above stays checked.
  __lsan::ScopedDisabler driverAllocations;
#endif
  // The shadow map, handed to the GPU at once: the camera's passes sample it, so their first
  // draw waits for it, and the work below that needs no GPU fills that wait.
  BeginScenePasses();
  if (shadow.on) {
    // The casters were uploaded after every instance the camera draws.
    ShadowPass(shadow.lightViewProj,
               InstanceCount(_opaque) + InstanceCount(_figures) + InstanceCount(_translucent));
    HandOff();
  }
  MarkStep(RenderStep::Shadow);
  if (post) PrepareEdgeStrips(*camera);
  if (meanwhile) meanwhile();
  glBindFramebuffer(GL_FRAMEBUFFER, _drawFbo);
  glViewport(0, 0, width, height);
  UseLitProgram(*camera, shadow);
  size_t cursor = 0;
  OpaquePass(cursor, shadow);
  // The opaque scene rasterises while the figures and the translucent shapes are set up.
  HandOff();
  MarkStep(RenderStep::Opaque);
  FigurePass(cursor, *camera, shadow);
  MarkStep(RenderStep::Figures);
  TranslucentPass(cursor);
  EndScenePasses();
  MarkStep(RenderStep::Translucent);
  if (pixelCost > 0) PixelCostPass(width, height);
  if (post) {
    PostPass(*camera, width, height, readBack);
    HandOff();
  }
  MarkStep(RenderStep::Edges);
  if (const LightShafts* shafts = lightShafts ? ActiveShafts(*camera) : nullptr)
    LightShaftsPass(*shafts, width, height);
  if (scaled) UpscalePass(windowWidth, windowHeight);
  ReleaseBindings();
  MarkStep(RenderStep::Shafts);
}

void Renderer::HandOff() {
  if (handOffPasses) glFlush();
}

void Renderer::MarkStep(RenderStep step) {
  if (!timeSteps) return;
  glFinish();
  const auto now = std::chrono::steady_clock::now();
  _stats.stepMs[static_cast<size_t>(step)] =
      std::chrono::duration<double, std::milli>(now - _stepStart).count();
  _stepStart = now;
}

size_t Renderer::InstanceCount(const Batches& batches) {
  size_t n = 0;
  for (const auto& b : batches) n += b.size();
  return n;
}

void Renderer::ClearFrame(const Camera* camera, int width, int height) {
  glBindFramebuffer(GL_FRAMEBUFFER, _drawFbo);
  glViewport(0, 0, width, height);
  glm::vec4 bg = camera ? camera->backgroundColor : glm::vec4(0.12f, 0.13f, 0.15f, 1.0f);
  glClearColor(bg.x, bg.y, bg.z, 1.0f);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void Renderer::BeginScenePasses() {
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_BLEND);
}

void Renderer::DrawRange(const Mesh& m, size_t first, size_t count) {
  if (count == 0) return;
  BindInstances(m, first);
  glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, nullptr,
                          static_cast<GLsizei>(count));
  ++_stats.drawCalls;
  _stats.triangles += count * static_cast<size_t>(m.indexCount / 3);
}

void Renderer::EndScenePasses() {
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_CULL_FACE);
  glFrontFace(GL_CCW);
  glDisable(GL_DEPTH_TEST);
}

void Renderer::ReleaseBindings() {
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glUseProgram(0);
}

}  // namespace fb::render

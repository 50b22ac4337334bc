// The camera's scene passes: the lit programs' uniforms, the opaque scenery and its floors (the
// parts no shadow reaches without the lookups), the figures with their silhouettes, and the
// translucent instances.
#include "engine/render/Renderer.h"

#include <algorithm>
#include <cstddef>

#include <glm/gtc/type_ptr.hpp>

#include "engine/camera/Camera.h"
#include "engine/core/Transform.h"
#include "engine/render/internal/RendererParts.h"

namespace fb::render {

namespace {

// How much nearer than a hidden character an occluder must be for its silhouette to show.
constexpr float kSilhouettePull = 0.6f;

}  // namespace

void Renderer::UseLitProgram(const Camera& camera, const ShadowView& shadow) {
  // Meshes wind clockwise seen from outside in our left-handed world; the view matrix's z
  // mirror keeps that clockwise on screen, so clockwise is front.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);
  const size_t kind = !shadow.on ? kLitPlain : softShadows ? kLitSoft : kLitHard;
  _litNear = _programs[kind + kLitPlainNear - kLitPlain];
  _litFloor = _programs[kind + kLitPlainFloor - kLitPlain];
  _litFloorSunny = _programs[kLitPlainFloor];
  SetLitUniforms(_litNear, camera, shadow);
  SetLitUniforms(_litFloor, camera, shadow);
  if (_litFloorSunny != _litFloor) SetLitUniforms(_litFloorSunny, camera, shadow);
  if (shadow.on) {
    SetLitUniforms(_programs[kLitPlainNear], camera, shadow);
    SetLitUniforms(_programs[kLitPlain], camera, shadow);
  }
  SetLitUniforms(_programs[kind], camera, shadow);  // current on return
}

void Renderer::SetLitUniforms(unsigned lit, const Camera& camera, const ShadowView& shadow) {
  const LightSetup& light = _list.light;
  SetCameraUniforms(lit, camera, shadow, 0.0f);
  glUniform1f(Loc(lit, "u_shadowTexel"), 1.0f / static_cast<float>(std::max(_shadowTexSize, 1)));
  glUniform3fv(Loc(lit, "u_lightDir"), 1, glm::value_ptr(light.direction));
  glUniform3fv(Loc(lit, "u_lightColor"), 1, glm::value_ptr(light.color));
  glUniform3fv(Loc(lit, "u_ambient"), 1, glm::value_ptr(light.ambient));
  glUniform3fv(Loc(lit, "u_fogColor"), 1, glm::value_ptr(light.fogColor));
  // The fog's amount, (d - start) / (end - start), as one multiply and add.
  const float fogScale = 1.0f / std::max(light.fogEnd - light.fogStart, 0.001f);
  glUniform2f(Loc(lit, "u_fog"), fogScale, -light.fogStart * fogScale);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, shadow.on ? _shadowTex : 0);
  glUniform1i(Loc(lit, "u_shadowMap"), 0);
}

void Renderer::SetCameraUniforms(unsigned program, const Camera& camera, const ShadowView& shadow,
                                 float pull) {
  const glm::mat4 viewProj = camera.projectionMatrix() * camera.viewMatrix();
  const glm::vec3 eye = camera.transform().position();
  glUseProgram(program);
  glUniformMatrix4fv(Loc(program, "u_viewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
  glUniformMatrix4fv(Loc(program, "u_lightViewProj"), 1, GL_FALSE, glm::value_ptr(shadow.lookup));
  glUniform3fv(Loc(program, "u_eye"), 1, glm::value_ptr(eye));
  glUniform1f(Loc(program, "u_pull"), pull);
}

void Renderer::OpaquePass(size_t& cursor, const ShadowView& shadow) {
  // Everything but the floors, then the floors, each shape's part in one call (two where some of
  // it lies nearer than the fog: that part without the fog's sums). The lit program is current
  // on entry and on return.
  GLint lit = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &lit);
  const bool skip = shadow.on && shadowFreeFloors;
  if (skip) {
    _casterBoxes.clear();
    for (const Batches* casters : {&_casters, &_openCasters})
      for (const auto& b : *casters)
        for (const MeshInstance& c : b)
          _casterBoxes.push_back(CasterBoxOf(c, shadow.lightViewProj));
  }
  const size_t box = SlotOf(static_cast<size_t>(MeshRenderer::Shape::Box), 0);
  size_t at = cursor;
  for (size_t s = 0; s < kMeshSlots; ++s) {
    if (s == box && skip) {
      DrawBoxes(at, static_cast<unsigned>(lit), shadow);
    } else {
      if (_nearEnd[s] != 0) {
        glUseProgram(_litNear);
        DrawRange(_meshes[s], at, _nearEnd[s]);
        glUseProgram(static_cast<unsigned>(lit));
      }
      DrawRange(_meshes[s], at + _nearEnd[s], _floorStart[s] - _nearEnd[s]);
    }
    at += _opaque[s].size();
  }
  // What stands on the floors goes to the GPU while the floors are set up.
  HandOff();
  at = cursor;
  for (size_t s = 0; s < kMeshSlots; ++s) {
    const size_t first = at + _floorStart[s], count = _opaque[s].size() - _floorStart[s];
    if (s == box && count != 0) {
      DrawFloors(first, shadow);
      glUseProgram(static_cast<unsigned>(lit));
    } else {
      DrawRange(_meshes[s], first, count);
    }
    at += _opaque[s].size();
  }
  cursor = at;
}

void Renderer::DrawBoxes(size_t first, unsigned lit, const ShadowView& shadow) {
  // A box cannot shade its own faces toward the sun (it is convex), and its faces turned away
  // take no sunlight whatever the lookups say: a box no other caster's shadow can reach is drawn
  // without them. Runs of boxes alike are drawn in one call each, in the near-to-far order.
  const size_t slot = SlotOf(static_cast<size_t>(MeshRenderer::Shape::Box), 0);
  const std::vector<MeshInstance>& boxes = _opaque[slot];
  const float reach = LookupReach();
  _sunnyBoxes.resize(_floorStart[slot]);
  for (size_t k = 0; k < _sunnyBoxes.size(); ++k)
    _sunnyBoxes[k] =
        !ShadowCanReach(CasterBoxOf(boxes[k], shadow.lightViewProj), _casterBoxes, reach);
  size_t k = 0;
  while (k < _floorStart[slot]) {
    const bool near = k < _nearEnd[slot], free = _sunnyBoxes[k];
    size_t end = k + 1;
    while (end < (near ? _nearEnd[slot] : _floorStart[slot]) && _sunnyBoxes[end] == free) ++end;
    if (free) _stats.shadowFreeBoxes += end - k;
    glUseProgram(free ? _programs[near ? kLitPlainNear : kLitPlain] : near ? _litNear : lit);
    DrawRange(_meshes[slot], first + k, end - k);
    k = end;
  }
  glUseProgram(lit);
}

void Renderer::DrawFloors(size_t first, const ShadowView& shadow) {
  const size_t box = SlotOf(static_cast<size_t>(MeshRenderer::Shape::Box), 0);
  const std::vector<MeshInstance>& floors = _opaque[box];
  const size_t count = floors.size() - _floorStart[box];
  constexpr auto squares = static_cast<size_t>(kFloorCells * kFloorCells);
  const size_t sides = _floorOrder.size() - 6 * squares;  // the box's other faces come first
  _floorIndices.clear();
  _stats.floorSquares += count * squares;
  auto draw = [&](unsigned program, size_t from, size_t indices, size_t instance, size_t n) {
    if (indices == 0) return;
    glUseProgram(program);
    BindInstances(_floorMesh, instance);
    glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(indices), GL_UNSIGNED_INT,
                            reinterpret_cast<void*>(from * sizeof(uint32_t)),
                            static_cast<GLsizei>(n));
    ++_stats.drawCalls;
    _stats.triangles += n * indices / 3;
  };
  auto upload = [&](const std::vector<uint32_t>& indices) {
    glBindVertexArray(_floorMesh.vao);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _floorMesh.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STREAM_DRAW);
  };
  if (!shadow.on || !shadowFreeFloors) {
    // All of every floor in one call, its mesh's own order.
    upload(_floorOrder);
    draw(_litFloor, 0, _floorOrder.size(), first, count);
    return;
  }
  // Each floor in two calls: its other faces and the squares a shadow can reach with the
  // lookups, then the squares no shadow reaches without them (their indices in that order).
  const float reach = LookupReach();
  std::vector<FloorSplit>& splits = _floorSplits;
  splits.clear();
  for (size_t k = 0; k < count; ++k) {
    MarkShadowedSquares(floors[_floorStart[box] + k], shadow.lightViewProj, kFloorCells,
                        _casterBoxes, reach, _shadowedSquares);
    const size_t at = _floorIndices.size();
    _floorIndices.insert(_floorIndices.end(), _floorOrder.begin(), _floorOrder.begin() + sides);
    for (uint8_t pass : {1, 0})
      for (size_t q = 0; q < squares; ++q)
        if (_shadowedSquares[q] == pass) {
          const auto from = _floorOrder.begin() + static_cast<std::ptrdiff_t>(sides + 6 * q);
          _floorIndices.insert(_floorIndices.end(), from, from + 6);
        }
    const auto sunny = static_cast<size_t>(
        std::count(_shadowedSquares.begin(), _shadowedSquares.end(), uint8_t{0}));
    _stats.shadowFreeSquares += sunny;
    splits.push_back({at, sides + 6 * (squares - sunny), 6 * sunny});
  }
  upload(_floorIndices);
  for (size_t k = 0; k < count; ++k) draw(_litFloor, splits[k].at, splits[k].shaded, first + k, 1);
  for (size_t k = 0; k < count; ++k)
    draw(_litFloorSunny, splits[k].at + splits[k].shaded, splits[k].sunny, first + k, 1);
}

void Renderer::FigurePass(size_t& cursor, const Camera& camera, const ShadowView& shadow) {
  if (InstanceCount(_figures) == 0) return;
  // Characters behind the scenery show through it as pale shapes, only where something stands
  // clearly in front (pulled toward the eye, a figure does not shade its own far limbs). The
  // figures are not in the depth buffer yet, so one never ghosts through another.
  size_t at = cursor;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glDepthFunc(GL_GREATER);
  GLint lit = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &lit);
  SetCameraUniforms(_programs[kSilhouette], camera, shadow, kSilhouettePull);
  DrawBatches(_figures, at, false);
  glUseProgram(static_cast<unsigned>(lit));
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  DrawBatches(_figures, cursor, false);
}

void Renderer::TranslucentPass(size_t& cursor) {
  if (InstanceCount(_translucent) == 0) return;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-1.0f, -1.0f);
  DrawBatches(_translucent, cursor, false);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

}  // namespace fb::render

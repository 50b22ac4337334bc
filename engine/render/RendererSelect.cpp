// The renderer's choice of what is drawn and at which level of detail: the camera's view and
// the shadow map's casters culled and sorted, then uploaded in one buffer for the frame.
#include "engine/render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <glm/gtc/type_ptr.hpp>

#include "engine/camera/Camera.h"
#include "engine/core/Transform.h"
#include "engine/render/Palette.h"
#include "engine/render/internal/RendererParts.h"

namespace fb::render {

namespace {

// A sphere around an instance's unit mesh under its model matrix (the capsule's stretch
// included), never smaller than the mesh.
struct Sphere {
  glm::vec3 centre;
  float radius;
};
Sphere BoundsOf(const MeshInstance& i) {
  const float halfY = 0.5f + std::max(i.stretch, 0.0f);
  return {glm::vec3(i.model[3]), 0.5f * glm::length(glm::vec3(i.model[0])) +
                                     halfY * glm::length(glm::vec3(i.model[1])) +
                                     0.5f * glm::length(glm::vec3(i.model[2]))};
}

// The six planes of a view-projection's clip volume, facing in, normalised (x, y, z, offset).
using Planes = std::array<glm::vec4, 6>;
Planes FrustumPlanes(const glm::mat4& m) {
  const glm::vec4 x(m[0][0], m[1][0], m[2][0], m[3][0]), y(m[0][1], m[1][1], m[2][1], m[3][1]),
      z(m[0][2], m[1][2], m[2][2], m[3][2]), w(m[0][3], m[1][3], m[2][3], m[3][3]);
  Planes p{w + x, w - x, w + y, w - y, w + z, w - z};
  for (glm::vec4& q : p) q /= std::max(glm::length(glm::vec3(q)), 1e-12f);
  return p;
}

bool Inside(const Planes& planes, const Sphere& s) {
  for (const glm::vec4& p : planes)
    if (glm::dot(glm::vec3(p), s.centre) + p.w < -s.radius) return false;
  return true;
}

// A floor: a slab whose two larger sides span 400 square units or more (Game2's ground; no wall
// comes close), what everything else stands on.
bool IsFloor(const MeshInstance& i) {
  float e[3] = {glm::length(glm::vec3(i.model[0])), glm::length(glm::vec3(i.model[1])),
                glm::length(glm::vec3(i.model[2]))};
  std::sort(e, e + 3);
  return e[1] * e[2] >= 400.0f;
}

// Whether `caster`'s shadow can fall on anything inside `view` that lies above `lowest`: the
// caster's box and that box slid along the sunlight `d` down to `lowest` (together they hold
// every point the shadow can darken) against the view's planes. Every mesh fits in its unit box,
// a capsule's stretch included.
bool ShadowInView(const MeshInstance& caster, const glm::vec3& d, float lowest,
                  const Planes& view) {
  if (d.y > -0.05f) return true;  // a sun near the horizon throws shadows too far to bound
  const float halfY = 0.5f + std::max(caster.stretch, 0.0f);
  std::array<glm::vec3, 16> points;
  for (int k = 0; k < 8; ++k) {
    const glm::vec4 corner((k & 1) ? 0.5f : -0.5f, (k & 2) ? halfY : -halfY, (k & 4) ? 0.5f : -0.5f,
                           1.0f);
    const glm::vec3 p(caster.model * corner);
    points[static_cast<size_t>(k)] = p;
    points[static_cast<size_t>(k) + 8] = p + d * (std::min(lowest - p.y, 0.0f) / d.y);
  }
  for (const glm::vec4& plane : view)
    if (std::all_of(points.begin(), points.end(), [&](const glm::vec3& p) {
          return glm::dot(glm::vec3(plane), p) + plane.w < 0.0f;
        }))
      return false;
  return true;
}

// A shape closed all round whose faces still wind as they do on its mesh (no mirroring).
bool ClosedFacingOut(size_t shape, const MeshInstance& i) {
  return shape != static_cast<size_t>(MeshRenderer::Shape::Plane) &&
         glm::determinant(glm::mat3(i.model)) > 0.0f;
}

}  // namespace

void Renderer::SelectInstances(const Camera& camera, const ShadowView& shadow, int height) {
  const glm::mat4 projection = camera.projectionMatrix();
  const Planes view = FrustumPlanes(projection * camera.viewMatrix());
  const glm::vec3 eye = camera.transform().position();
  const DetailView detail{eye, glm::normalize(camera.transform().forward()),
                          0.5f * static_cast<float>(height) * projection[1][1]};
  auto keep = [&](const std::array<std::vector<MeshInstance>, kShapeCount>& from, Batches& to) {
    for (auto& b : to) b.clear();
    for (size_t s = 0; s < kShapeCount; ++s) {
      const auto shape = static_cast<MeshRenderer::Shape>(s);
      for (const MeshInstance& i : from[s]) {
        const Sphere bounds = BoundsOf(i);
        if (!Inside(view, bounds)) continue;
        const int level =
            IsRound(shape)
                ? DetailLevelFor(shape, PixelsOnScreen(detail, bounds.centre, bounds.radius,
                                                       CurveRadius(shape, i.model)))
                : 0;
        to[SlotOf(s, level)].push_back(i);
      }
    }
  };
  keep(_list.opaque, _opaque);
  keep(_list.figureParts, _figures);
  keep(_list.translucent, _translucent);
  _stats.culled = _stats.instances - InstanceCount(_opaque) - InstanceCount(_figures) -
                  InstanceCount(_translucent);
  // Near to far, floors last: a software renderer skips the shading of whatever the depth test
  // has already hidden, and the floors lie under everything else.
  for (size_t s = 0; s < kMeshSlots; ++s) {
    auto& b = _opaque[s];
    auto key = [&](const MeshInstance& i) {
      return std::pair{IsFloor(i), glm::distance(glm::vec3(i.model[3]), eye)};
    };
    std::sort(b.begin(), b.end(),
              [&](const MeshInstance& x, const MeshInstance& y) { return key(x) < key(y); });
    _floorStart[s] = static_cast<size_t>(
        std::find_if(b.begin(), b.end(), [](const MeshInstance& i) { return IsFloor(i); }) -
        b.begin());
    // The leading ones wholly nearer than where the fog starts.
    _nearEnd[s] = 0;
    while (_nearEnd[s] < _floorStart[s]) {
      const Sphere bounds = BoundsOf(b[_nearEnd[s]]);
      if (glm::distance(bounds.centre, eye) + bounds.radius >= _list.light.fogStart) break;
      ++_nearEnd[s];
    }
  }
  // Casters: what lands in the shadow map (it covers what the camera sees) and throws its shadow
  // toward something the camera sees, whether or not the camera sees the caster itself.
  for (auto& c : _casters) c.clear();
  for (auto& c : _openCasters) c.clear();
  if (!shadow.on) return;
  const Planes light = FrustumPlanes(shadow.lightViewProj);
  // Nothing drawn lies below this height, so no shadow needs to reach further down.
  float lowest = std::numeric_limits<float>::max();
  for (const Batches* drawn : {&_opaque, &_figures, &_translucent})
    for (const auto& b : *drawn)
      for (const MeshInstance& i : b) {
        // The lowest corner of the instance's unit box (a capsule's stretch included): a wide
        // floor's bounding sphere would reach far below it.
        const float halfY = 0.5f + std::max(i.stretch, 0.0f);
        lowest =
            std::min(lowest, i.model[3].y - 0.5f * std::fabs(i.model[0].y) -
                                 halfY * std::fabs(i.model[1].y) - 0.5f * std::fabs(i.model[2].y));
      }
  const glm::vec3 d = _list.light.direction;
  // A caster's level of detail goes by its size in the map's texels (the map is an orthographic
  // view: one scale everywhere): a facet smaller than a texel changes no texel's depth by more
  // than the shadow's bias.
  const glm::vec3 across(shadow.lightViewProj[0][0], shadow.lightViewProj[1][0],
                         shadow.lightViewProj[2][0]);
  const float texelsPerUnit =
      0.5f * static_cast<float>(std::max(_shadowTexSize - 2, 1)) * glm::length(across);
  for (size_t s = 0; s < kShapeCount; ++s) {
    const auto shape = static_cast<MeshRenderer::Shape>(s);
    for (const auto* list : {&_list.opaque[s], &_list.figureParts[s]})
      for (const MeshInstance& i : *list) {
        if (!i.castShadows || !Inside(light, BoundsOf(i)) || !ShadowInView(i, d, lowest, view))
          continue;
        const int level =
            IsRound(shape) ? DetailLevelFor(shape, CurveRadius(shape, i.model) * texelsPerUnit) : 0;
        (ClosedFacingOut(s, i) ? _casters : _openCasters)[SlotOf(s, level)].push_back(i);
      }
  }
  _stats.casters = InstanceCount(_casters) + InstanceCount(_openCasters);
}

void Renderer::UploadInstances() {
  // One upload for the frame: opaque, figure and translucent batches, then the shadow casters.
  _upload.clear();
  auto put = [&](const MeshInstance& inst) {
    const float* m = glm::value_ptr(inst.model);
    _upload.insert(_upload.end(), m, m + 16);
    glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(inst.model)));
    for (int c = 0; c < 3; ++c) {
      _upload.insert(_upload.end(), {nm[c].x, nm[c].y, nm[c].z, c == 0 ? inst.stretch : 0.0f});
    }
    const glm::vec4 c = DrawnColour(inst.color);
    _upload.insert(_upload.end(), {c.x, c.y, c.z, c.w});
  };
  for (auto& b : _opaque)
    for (auto& i : b) put(i);
  for (auto& b : _figures)
    for (auto& i : b) put(i);
  for (auto& b : _translucent)
    for (auto& i : b) put(i);
  for (auto& b : _casters)
    for (auto& i : b) put(i);
  for (auto& b : _openCasters)
    for (auto& i : b) put(i);
  glBindBuffer(GL_ARRAY_BUFFER, _instanceVbo);
  size_t bytes = _upload.size() * sizeof(float);
  if (bytes > _instanceCapacity) {
    _instanceCapacity = std::max(bytes, _instanceCapacity * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_instanceCapacity), nullptr,
                 GL_STREAM_DRAW);
  } else {
    // Orphan the old storage so the driver need not wait for last frame's draws.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_instanceCapacity), nullptr,
                 GL_STREAM_DRAW);
  }
  if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), _upload.data());
}

}  // namespace fb::render

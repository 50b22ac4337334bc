// The sun's shadow map: where it lies, its depth pass, and how far a caster's shadow reaches in
// it (which boxes and floor squares the opaque pass may draw without the lookups).
#include "engine/render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/camera/Camera.h"
#include "engine/core/Transform.h"
#include "engine/render/internal/RendererParts.h"

namespace fb::render {

namespace {

// Where the shadow map is centred: the point of the ground the camera looks at, not too far out.
glm::vec3 ShadowFocus(const Camera& cam) {
  glm::vec3 eye = cam.transform().position(), fwd = cam.transform().forward();
  float t = 15.0f;
  if (fwd.y < -0.05f) t = std::clamp(-eye.y / fwd.y, 4.0f, 40.0f);
  return eye + fwd * t;
}

glm::mat4 LightViewProj(const glm::vec3& focus, const glm::vec3& dir, float radius, int mapSize) {
  glm::vec3 up = std::fabs(dir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
  glm::mat4 view = glm::lookAt(glm::vec3(0.0f), dir, up);
  glm::vec3 c = glm::vec3(view * glm::vec4(focus, 1.0f));
  // Snapping the centre to whole texels keeps shadow edges still while the camera moves.
  float texel = 2.0f * radius / static_cast<float>(mapSize);
  c.x = std::floor(c.x / texel) * texel;
  c.y = std::floor(c.y / texel) * texel;
  glm::mat4 proj = glm::ortho(c.x - radius, c.x + radius, c.y - radius, c.y + radius,
                              -c.z - 3.0f * radius, -c.z + 3.0f * radius);
  return proj * view;
}

// Two convex pictures in the map, given by their centres' distance apart and the sides of both,
// lie within `reach` of each other exactly when no side's normal parts them: along each normal
// the centres are no further apart than the two half widths and the reach.
template <size_t N>
class SideTest {
 public:
  SideTest(const std::array<glm::vec2, N>& sides, float reach) {
    for (size_t k = 0; k < N; ++k) {
      _normals[k] = glm::vec2(-sides[k].y, sides[k].x);
      _widths[k] = reach * glm::length(_normals[k]);
      for (const glm::vec2& e : sides) _widths[k] += 0.5f * std::fabs(glm::dot(_normals[k], e));
    }
  }
  bool Meets(const glm::vec2& apart) const {
    for (size_t k = 0; k < N; ++k)
      if (!(std::fabs(glm::dot(_normals[k], apart)) <= _widths[k])) return false;
    return true;
  }

 private:
  std::array<glm::vec2, N> _normals;
  std::array<float, N> _widths;
};

}  // namespace

CasterBox CasterBoxOf(const MeshInstance& caster, const glm::mat4& lightViewProj) {
  const float halfY = 0.5f + std::max(caster.stretch, 0.0f);
  const glm::mat4 m = lightViewProj * caster.model;
  return {glm::vec2(m[3]),
          {glm::vec2(m[0]), glm::vec2(m[1]) * (2.0f * halfY), glm::vec2(m[2])},
          &caster};
}

bool ShadowCanReach(const CasterBox& target, const std::vector<CasterBox>& casters, float reach) {
  for (const CasterBox& r : casters) {
    if (r.caster->model == target.caster->model) continue;
    const SideTest<6> test(
        {target.edges[0], target.edges[1], target.edges[2], r.edges[0], r.edges[1], r.edges[2]},
        reach);
    if (test.Meets(r.centre - target.centre)) return true;
  }
  return false;
}

void MarkShadowedSquares(const MeshInstance& floor, const glm::mat4& lightViewProj, int cells,
                         const std::vector<CasterBox>& casters, float reach,
                         std::vector<uint8_t>& shadowed) {
  const auto n = static_cast<size_t>(cells);
  const float cf = static_cast<float>(cells);
  const glm::mat4 m = lightViewProj * floor.model;
  // The top's corner at (-x, -z) and its steps of one square along x and along z, in the map.
  const glm::vec2 o(m * glm::vec4(-0.5f, 0.5f, -0.5f, 1.0f)), a = glm::vec2(m[0]) / cf,
                                                              b = glm::vec2(m[2]) / cf;
  const float det = a.x * b.y - a.y * b.x;
  // A top the sun grazes (seen edge on in the map) gains nothing from the split.
  if (!(std::fabs(det) > 1e-6f * glm::length(a) * glm::length(b))) {
    shadowed.assign(n * n, 1);
    return;
  }
  shadowed.assign(n * n, 0);
  for (const CasterBox& r : casters) {
    if (r.caster->model == floor.model) continue;
    // The sides: the square's a and b, the box's edges.
    const SideTest<5> test({a, b, r.edges[0], r.edges[1], r.edges[2]}, reach);
    // The squares whose centres can come that close, from the caster's bounds along the map's x
    // and y, in squares along the top.
    glm::vec2 half(reach);
    for (const glm::vec2& e : r.edges) half += 0.5f * glm::abs(e);
    half += 0.5f * (glm::abs(a) + glm::abs(b));
    glm::vec2 uvLo(std::numeric_limits<float>::max()), uvHi(-std::numeric_limits<float>::max());
    for (const glm::vec2& c :
         {r.centre - half, r.centre + half, r.centre + glm::vec2(-half.x, half.y),
          r.centre + glm::vec2(half.x, -half.y)}) {
      const glm::vec2 d = c - o;
      const glm::vec2 uv((d.x * b.y - d.y * b.x) / det, (a.x * d.y - a.y * d.x) / det);
      uvLo = glm::min(uvLo, uv);
      uvHi = glm::max(uvHi, uv);
    }
    // Square i's centre lies at i + 0.5 squares along.
    if (uvHi.x < 0.5f || uvHi.y < 0.5f || uvLo.x > cf - 0.5f || uvLo.y > cf - 0.5f) continue;
    auto first = [&](float u) {
      return static_cast<int>(std::clamp(std::ceil(u - 0.5f), 0.0f, cf - 1.0f));
    };
    auto last = [&](float u) {
      return static_cast<int>(std::clamp(std::floor(u - 0.5f), 0.0f, cf - 1.0f));
    };
    for (int i = first(uvLo.x); i <= last(uvHi.x); ++i)
      for (int j = first(uvLo.y); j <= last(uvHi.y); ++j) {
        uint8_t& mark = shadowed[static_cast<size_t>(i) * n + static_cast<size_t>(j)];
        if (mark) continue;
        mark = test.Meets(o + a * (static_cast<float>(i) + 0.5f) +
                          b * (static_cast<float>(j) + 0.5f) - r.centre)
                   ? 1
                   : 0;
      }
  }
}

bool Renderer::EnsureShadowMap() {
  int size = std::clamp(shadowMapSize, 256, 8192);
  if (_shadowTex && _shadowTexSize == size) return true;
  if (!_shadowTex) glGenTextures(1, &_shadowTex);
  glBindTexture(GL_TEXTURE_2D, _shadowTex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT,
               GL_UNSIGNED_INT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (!_shadowFbo) glGenFramebuffers(1, &_shadowFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, _shadowFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, _shadowTex, 0);
  GLenum none = GL_NONE;
  glDrawBuffers(1, &none);
  glReadBuffer(GL_NONE);
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  _shadowTexSize = size;
  return ok;
}

Renderer::ShadowView Renderer::PlaceShadowMap(const Camera& camera) {
  const LightSetup& light = _list.light;
  glm::vec3 focus = ShadowFocus(camera);
  // Half the side of the square the shadow map covers: what the match camera sees of the ground.
  float radius = std::clamp(light.fogEnd * 0.3f, 10.0f, 24.0f);
  ShadowView view;
  view.on = shadows && EnsureShadowMap();
  // The map is drawn a texel in from its edge all round, which stays clear (lit).
  const int size = std::max(_shadowTexSize, 3), inner = size - 2;
  view.lightViewProj = LightViewProj(focus, light.direction, radius, inner);
  const float s = static_cast<float>(inner) / static_cast<float>(size);
  view.lookup = glm::scale(glm::mat4(1.0f), glm::vec3(s, s, 1.0f)) * view.lightViewProj;
  return view;
}

void Renderer::ShadowPass(const glm::mat4& lightViewProj, size_t cursor) {
  glBindFramebuffer(GL_FRAMEBUFFER, _shadowFbo);
  glClear(GL_DEPTH_BUFFER_BIT);
  // All but the outermost texels: those stay clear, so the lit programs' lookups beyond the map
  // read them as lit.
  glViewport(1, 1, _shadowTexSize - 2, _shadowTexSize - 2);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.5f, 2.0f);
  const unsigned depth = _programs[kDepth];
  glUseProgram(depth);
  glUniformMatrix4fv(Loc(depth, "u_lightViewProj"), 1, GL_FALSE, glm::value_ptr(lightViewProj));
  // A closed shape's faces turned away from the sun lie behind its faces toward it, so only
  // those toward it go in (half the rasterising); open shapes (planes) and mirrored objects go
  // in with both faces, so they still cast.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  DrawBatches(_casters, cursor, true);
  glDisable(GL_CULL_FACE);
  DrawBatches(_openCasters, cursor, true);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glBindFramebuffer(GL_FRAMEBUFFER, _drawFbo);
}

float Renderer::LookupReach() const {
  // The soft pair's 0.75 texel, the filter's texel, the texel a caster covers when it covers the
  // texel's centre, and some to spare for rounding; in the map's view, which spans 2 across.
  return 3.0f * 2.0f / static_cast<float>(std::max(_shadowTexSize - 2, 1));
}

}  // namespace fb::render

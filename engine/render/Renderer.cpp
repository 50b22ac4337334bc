#include "engine/render/Renderer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/camera/Camera.h"
#include "engine/core/Scene.h"
#include "engine/render/GL.h"
#include "engine/render/Palette.h"
#include "engine/render/RenderScale.h"
#include "engine/visual/LightShafts.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace fb::render {

namespace {

// Kept to the common ground of GLSL 3.30 and GLSL ES 3.00; only the version line differs.
constexpr const char* kVersionES = "#version 300 es\n";
#if defined(__EMSCRIPTEN__)
constexpr const char* kVersion = kVersionES;  // WebGL2 takes only GLSL ES
#else
constexpr const char* kVersion = "#version 330 core\n";
#endif

// The vertex and instance inputs, in the attribute slots the instance buffers are bound to: one
// layout for both passes.
#define FB_MESH_INPUTS                                                 \
  "precision highp float;\n"                                           \
  "layout(location = 0) in vec3 a_position;\n"                         \
  "layout(location = 1) in vec3 a_normal;\n"                           \
  "layout(location = 2) in float a_stretch;\n"                         \
  "layout(location = 3) in vec4 i_model0;\n"                           \
  "layout(location = 4) in vec4 i_model1;\n"                           \
  "layout(location = 5) in vec4 i_model2;\n"                           \
  "layout(location = 6) in vec4 i_model3;\n"                           \
  "layout(location = 7) in vec4 i_normal0;\n" /* w: capsule stretch */ \
  "layout(location = 8) in vec4 i_normal1;\n"                          \
  "layout(location = 9) in vec4 i_normal2;\n"                          \
  "layout(location = 10) in vec4 i_color;\n"

// What does not change across a face is worked out per vertex (a software renderer pays for
// every pixel): the sunlight and sky terms for both sides, the shadow map point with its bias,
// the ground's tiling. Exact on flat faces; the round shapes are shaded smoothly by vertex.
// What is the same at every corner (the instance's colour, a face's tiling; on a floor, whose
// faces are flat, its light too) is passed flat: a software renderer blends every other value
// for every pixel. A floor's fog is worked out per corner as well (FB_FOG 2): its top is split
// finely enough (BuildSplitTopBox) for the blend to stay within a fraction of a step of 8-bit
// colour of the fog at each pixel.
constexpr const char* kLitVertex = FB_MESH_INPUTS R"(
uniform mat4 u_viewProj;
uniform mat4 u_lightViewProj;
uniform vec3 u_eye;
uniform float u_pull;  // world units each vertex moves toward the eye (silhouettes)
uniform vec3 u_lightDir;
uniform float u_shadowTexel;
uniform vec2 u_fog;  // the fog's amount at distance d: d * x + y, before clamping
out vec3 v_world;
flat out vec4 v_color;
out vec3 v_light;  // in the shadow map: texture point, and depth less the bias
FB_FACE out vec2 v_shade;  // sunlight (n . l) and sky light on the front
flat out float v_tiled;    // 1 on the ground's top
#if FB_FOG == 2
out float v_fog;  // the fog's amount, not yet clamped (a clamped one would blend wrongly)
#endif
void main() {
  vec3 local = a_position + vec3(0.0, a_stretch * i_normal0.w, 0.0);
  vec4 world = mat4(i_model0, i_model1, i_model2, i_model3) * vec4(local, 1.0);
  world.xyz -= normalize(world.xyz - u_eye) * u_pull;
  v_world = world.xyz;
  v_color = i_color;
  vec3 n = normalize(mat3(i_normal0.xyz, i_normal1.xyz, i_normal2.xyz) * a_normal);
  // Only front faces are drawn (back faces are culled), so only their light is passed on.
  float front = max(dot(n, -u_lightDir), 0.0), back = max(dot(n, u_lightDir), 0.0);
  // A little more ambient from the sky than from the ground keeps shaded sides readable.
  v_shade = vec2(front, 0.8 + 0.2 * n.y);
  // Steeper surfaces need more bias against acne.
  float ndl = max(front, back);
  float bias = u_shadowTexel * (1.0 + 2.0 * sqrt(1.0 - ndl * ndl) / max(ndl, 0.2));
  v_light = (u_lightViewProj * world).xyz * 0.5 + 0.5 - vec3(0.0, 0.0, bias);
  // Faint two-unit tiles on the ground, so that running shows as motion over it.
  v_tiled = n.y > 0.9 && abs(world.y) < 0.05 ? 1.0 : 0.0;
#if FB_FOG == 2
  v_fog = length(world.xyz - u_eye) * u_fog.x + u_fog.y;
#endif
  gl_Position = u_viewProj * world;
}
)";

// One source, several programs: the switches are compiled in (FB_SHADOWS 0: none, 1: one
// lookup, 2: the softer two; FB_SILHOUETTE: the pale shape of a hidden figure; FB_FOG 0 for
// what lies wholly nearer than the fog's start, 2 for a floor's fog blended from its corners;
// FB_FACE flat for a floor's light) rather than read from uniforms, because a software renderer
// runs both sides of every branch for every pixel.
constexpr const char* kLitFragment = R"(
precision highp float;
precision highp sampler2DShadow;
in vec3 v_world;
flat in vec4 v_color;
in vec3 v_light;
FB_FACE in vec2 v_shade;
flat in float v_tiled;
#if FB_FOG == 2
in float v_fog;
#endif
layout(location = 0) out vec4 o_color;
#if FB_SILHOUETTE
void main() { o_color = vec4(mix(v_color.rgb, vec3(1.0), 0.3), 0.45); }
#else
uniform sampler2DShadow u_shadowMap;
uniform float u_shadowTexel;
uniform vec3 u_lightColor;
uniform vec3 u_ambient;
uniform vec3 u_fogColor;
uniform vec2 u_fog;
uniform vec3 u_eye;

float Lit() {
#if FB_SHADOWS == 0
  return 1.0;
#else
  // Nothing is drawn into the map's outermost texels (ShadowPass), so what lies beyond the map
  // reads them, lit, through the texture's clamp to its edge: no test needed here.
  vec3 p = v_light;
#if FB_SHADOWS == 1
  // One lookup: the linear-filtered depth compare blends the four nearest texels already.
  return texture(u_shadowMap, p);
#else
  // Softer edges: two such lookups a texel and a half apart, a slanted pair so that no edge's
  // direction is left unblurred: a 4 x 3 texel blend for two taps (a software renderer pays for
  // every tap of every pixel, and a four-tap square looked barely softer).
  vec3 o = vec3(0.75, 0.25, 0.0) * u_shadowTexel;
  return 0.5 * (texture(u_shadowMap, p - o) + texture(u_shadowMap, p + o));
#endif
#endif
}

void main() {
  float ndl = v_shade.x;
  vec3 ambient = u_ambient * v_shade.y;
  vec3 base = v_color.rgb;
  if (v_tiled > 0.5) {
    vec2 tile = floor(v_world.xz * 0.5);
    base *= mod(tile.x + tile.y, 2.0) < 0.5 ? 0.96 : 1.03;
  }
  vec3 c = base * (ambient + u_lightColor * ndl * Lit());
#if FB_FOG == 2
  o_color = vec4(mix(c, u_fogColor, clamp(v_fog, 0.0, 1.0)), v_color.a);
#elif FB_FOG
  float f = clamp(length(v_world - u_eye) * u_fog.x + u_fog.y, 0.0, 1.0);
  o_color = vec4(mix(c, u_fogColor, f), v_color.a);
#else
  o_color = vec4(c, v_color.a);
#endif
}
#endif
)";

constexpr const char* kDepthVertex = FB_MESH_INPUTS R"(
uniform mat4 u_lightViewProj;
void main() {
  vec3 local = a_position + vec3(0.0, a_stretch * i_normal0.w, 0.0);
  gl_Position = u_lightViewProj * mat4(i_model0, i_model1, i_model2, i_model3) * vec4(local, 1.0);
}
)";

#undef FB_MESH_INPUTS

constexpr const char* kDepthFragment = R"(
precision highp float;
void main() {}
)";

// Light shafts: the gradient (LightShafts::ColourAt) is worked out on the CPU at the corners of a
// grid over the screen and blended across each cell, and only cells with some light are drawn:
// a software renderer pays per pixel, and the gradient and its shafts change slowly.
constexpr int kShaftCellsX = 64, kShaftCellsY = 36;
// Where the gradient is smooth, blocks of up to this many cells on a side are drawn as one quad:
// a software renderer pays for every small triangle's edges and set-up.
constexpr int kShaftBlock = 4;
static_assert(kShaftCellsX % kShaftBlock == 0 && kShaftCellsY % kShaftBlock == 0);

constexpr const char* kShaftsVertex = R"(
layout(location = 0) in vec2 a_uv;
layout(location = 1) in vec4 a_color;
out vec4 v_color;
void main() {
  v_color = a_color;
  gl_Position = vec4(a_uv * 2.0 - 1.0, 0.0, 1.0);
}
)";

constexpr const char* kShaftsFragment = R"(
precision highp float;
in vec4 v_color;
layout(location = 0) out vec4 o_color;
void main() { o_color = v_color; }
)";

// Smoothing of hard edges. The filter reads a copy of the finished picture and is drawn only
// along the lines where the picture can be jagged: over the creases and outlines of the
// instances drawn (EdgeMesh, chosen on the CPU for the eye: a software renderer's vertex
// work for every edge of every round shape cost more than the filter over the whole screen), a
// small part of the screen. Each line knows its edge exactly, so nothing is guessed from the
// picture: a pixel the edge crosses took the colour of the side its centre lies on, and gets the
// colour of the pixel across the edge in proportion to the part of it that lies over there
// (measured along the axis nearer the edge's normal, as the stairs of a rasterised edge run).
// Those pixels are the ones a one-pixel line along the edge lights (one a row or column along
// its longer axis), so each edge is drawn as a line: a software renderer pays per primitive
// set up, and a line is one where a strip around the edge was two triangles.
// An edge hidden behind something nearer is left out by the depth of the scene: the window's own
// with the depth test where the scene was drawn into the window, else the off-screen picture's,
// read (FB_DEPTH_TEXTURE). A software renderer pays for every texture read: a pixel reads itself
// and its neighbour across, two whole texels.
constexpr const char* kEdgeStripVertex = R"(
precision highp float;
layout(location = 0) in vec3 a_from;  // the edge's ends in the world
layout(location = 1) in vec3 a_to;
layout(location = 2) in float a_end;  // 0 from, 1 to
uniform mat4 u_viewProj;
uniform vec3 u_eye;
uniform vec2 u_halfViewport;  // pixels
flat out vec4 v_edge;  // a point of the edge in window pixels, and the edge's unit normal
// Each end reaches on through the pixel it lies in.
const float kReach = 0.5;
const float kNear = 1e-3;  // clip w below which an end is moved along the edge
// The edge's depth is tested as if it were this much nearer (a share of its distance, and a
// few centimetres): the faces beside it lie at its depth or a little off, an object in front
// lies clearly nearer.
const float kPullShare = 0.03, kPull = 0.05;

// Window depth of a point of the edge pulled toward the eye along its line of sight (so it stays
// on the same pixel); an end at or behind the eye is nearest.
float PulledDepth(vec3 at) {
  vec3 ray = at - u_eye;
  float far = length(ray);
  vec4 clip = u_viewProj * vec4(u_eye + ray * max(1.0 - kPullShare - kPull / max(far, 1e-3), 0.0), 1.0);
  return clip.w > kNear ? max(clip.z / clip.w, -1.0) : -1.0;
}

void main() {
  vec4 p = u_viewProj * vec4(a_from, 1.0), q = u_viewProj * vec4(a_to, 1.0);
  if (max(p.w, q.w) < kNear) {
    gl_Position = vec4(2.0, 2.0, 0.0, 1.0);  // all behind the eye: nothing drawn
    v_edge = vec4(0.0, 0.0, 1.0, 0.0);
    return;
  }
  // An edge reaching behind the eye is cut where it crosses the eye's plane.
  if (p.w < kNear) p = mix(p, q, (kNear - p.w) / (q.w - p.w));
  if (q.w < kNear) q = mix(q, p, (kNear - q.w) / (p.w - q.w));
  vec2 a = p.xy / p.w * u_halfViewport, b = q.xy / q.w * u_halfViewport;
  vec2 d = b - a;
  float len = length(d);
  vec2 along = len > 1e-3 ? d / len : vec2(1.0, 0.0);
  v_edge = vec4(a + u_halfViewport, -along.y, along.x);
  vec2 at = a_end < 0.5 ? a - along * kReach : b + along * kReach;
  // Depth runs straight along the edge on screen: each end keeps its own.
  gl_Position = vec4(at / u_halfViewport, PulledDepth(a_end < 0.5 ? a_from : a_to), 1.0);
}
)";

constexpr const char* kPostFragment = R"(
precision highp float;
uniform sampler2D u_picture;
uniform bool u_blueFirst;  // the picture holds the bytes of a window that keeps blue first
#if FB_DEPTH_TEXTURE
uniform highp sampler2D u_pictureDepth;
#endif
flat in vec4 v_edge;
layout(location = 0) out vec4 o_color;

void main() {
  vec2 normal = v_edge.zw;
  bool rows = abs(normal.y) >= abs(normal.x);  // a flat edge: its stairs step from row to row
  float lean = rows ? normal.y : normal.x;
  // Where the edge crosses the axis through this pixel's centre, in pixels from it.
  float cross = -dot(gl_FragCoord.xy - v_edge.xy, normal) / lean;
  float share = 0.5 - abs(cross);  // of this pixel beyond the edge
  if (share <= 0.0) discard;
  ivec2 at = ivec2(gl_FragCoord.xy);
#if FB_DEPTH_TEXTURE
  if (texelFetch(u_pictureDepth, at, 0).r < gl_FragCoord.z) discard;
#endif
  ivec2 step = rows ? ivec2(0, 1) : ivec2(1, 0);
  ivec2 last = textureSize(u_picture, 0) - 1;
  vec3 c = texelFetch(u_picture, at, 0).rgb;
  vec3 beyond = texelFetch(u_picture, clamp(at + (cross < 0.0 ? -step : step), ivec2(0), last), 0).rgb;
  c = mix(c, beyond, share);
  o_color = vec4(u_blueFirst ? c.bgr : c, 1.0);
}
)";

// A floor's top is split into this many squares a side (Game2's 40-unit ground: 1.7-unit
// squares), for two things. The fog is blended from the squares' corners: over a triangle with
// legs s seen from d away the blended distance is out by at most s * s / (4 * d), a fraction of a
// step of 8-bit colour here. And the squares no caster's shadow reaches are drawn without the
// shadow lookups (DrawFloors): the finer the split, the more of the ground is found free of
// shadow, but a software renderer shades the pixels along every triangle's edges once for each
// side. Instructions a frame of Game2's match with soft shadows and anti-aliasing, by squares a
// side: 8: 147.6 M (before the free squares), 16: 145.5 M, 24: 143.6 M, 32: 144.5 M, 64: 155.5 M.
constexpr int kFloorCells = 24;

// How much nearer than a hidden character an occluder must be for its silhouette to show.
constexpr float kSilhouettePull = 0.6f;

constexpr size_t kInstanceFloats = 16 + 12 + 4;
constexpr GLsizei kInstanceStride = static_cast<GLsizei>(kInstanceFloats * sizeof(float));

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
constexpr ProgramSource kPrograms[kProgramCount] = {
#define FB_LIT(shadows, fog, face)                                                 \
  "#define FB_SHADOWS " #shadows "\n#define FB_SILHOUETTE 0\n#define FB_FOG " #fog \
  "\n#define FB_FACE " #face "\n"
    {kLitVertex, kLitFragment, FB_LIT(0, 1, )},
    {kLitVertex, kLitFragment, FB_LIT(1, 1, )},
    {kLitVertex, kLitFragment, FB_LIT(2, 1, )},
    {kLitVertex, kLitFragment, FB_LIT(0, 0, )},
    {kLitVertex, kLitFragment, FB_LIT(1, 0, )},
    {kLitVertex, kLitFragment, FB_LIT(2, 0, )},
    {kLitVertex, kLitFragment, FB_LIT(0, 2, flat)},
    {kLitVertex, kLitFragment, FB_LIT(1, 2, flat)},
    {kLitVertex, kLitFragment, FB_LIT(2, 2, flat)},
#undef FB_LIT
    {kLitVertex, kLitFragment,
     "#define FB_SHADOWS 0\n#define FB_SILHOUETTE 1\n#define FB_FOG 0\n#define FB_FACE\n"},
    {kDepthVertex, kDepthFragment, ""},
    {kShaftsVertex, kShaftsFragment, ""},
    {kEdgeStripVertex, kPostFragment, "#define FB_DEPTH_TEXTURE 0\n"},
    {kEdgeStripVertex, kPostFragment, "#define FB_DEPTH_TEXTURE 1\n"},
};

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

unsigned Compile(GLenum kind, const char* version, const char* defines, const char* body,
                 std::string& error) {
  unsigned s = glCreateShader(kind);
  const char* parts[] = {version, defines, body};
  glShaderSource(s, 3, parts, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    error = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

unsigned Link(const ProgramSource& source, std::string& error, const char* version = kVersion) {
  unsigned v = Compile(GL_VERTEX_SHADER, version, source.defines, source.vertex, error);
  if (!v) return 0;
  unsigned f = Compile(GL_FRAGMENT_SHADER, version, source.defines, source.fragment, error);
  if (!f) {
    glDeleteShader(v);
    return 0;
  }
  unsigned p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    error = std::string("shader link: ") + log;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

GLint Loc(unsigned program, const char* name) { return glGetUniformLocation(program, name); }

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

// Where in the shadow map (the light's orthographic view: x and y as the map lies) a caster can
// be drawn: its unit box (a capsule's stretch included) seen along the light, a centre and the
// pictures of the box's three edges, the box's picture being every sum of the centre and up to
// half of each edge either way (a hexagon).
CasterBox CasterBoxOf(const MeshInstance& caster, const glm::mat4& lightViewProj) {
  const float halfY = 0.5f + std::max(caster.stretch, 0.0f);
  const glm::mat4 m = lightViewProj * caster.model;
  return {glm::vec2(m[3]),
          {glm::vec2(m[0]), glm::vec2(m[1]) * (2.0f * halfY), glm::vec2(m[2])},
          &caster};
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

// Whether some caster's box in the map, other than `target`'s own, comes within `reach` of
// `target`'s box (both hexagons).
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

// A mesh slot's shape and level of detail (Renderer::kMeshSlots), and whether it holds a mesh.
MeshRenderer::Shape SlotShape(size_t slot) {
  return static_cast<MeshRenderer::Shape>(slot / kDetailLevels);
}
int SlotLevel(size_t slot) { return static_cast<int>(slot % kDetailLevels); }
size_t SlotOf(size_t shape, int level) {
  return shape * kDetailLevels + static_cast<size_t>(level);
}
bool SlotUsed(size_t slot) { return SlotLevel(slot) == 0 || IsRound(SlotShape(slot)); }
MeshData SlotMesh(size_t slot) {
  return BuildPrimitive(SlotShape(slot), DetailSegments(SlotShape(slot), SlotLevel(slot)));
}

}  // namespace

Renderer::~Renderer() { Shutdown(); }

bool Renderer::CompileAsES(std::string& error) {
  for (const ProgramSource& source : kPrograms) {
    unsigned p = Link(source, error, kVersionES);
    if (!p) return false;
    glDeleteProgram(p);
  }
  return true;
}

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

void Renderer::BeginScenePasses() {
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_BLEND);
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

float Renderer::LookupReach() const {
  // The soft pair's 0.75 texel, the filter's texel, the texel a caster covers when it covers the
  // texel's centre, and some to spare for rounding; in the map's view, which spans 2 across.
  return 3.0f * 2.0f / static_cast<float>(std::max(_shadowTexSize - 2, 1));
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

void Renderer::DrawRange(const Mesh& m, size_t first, size_t count) {
  if (count == 0) return;
  BindInstances(m, first);
  glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, nullptr,
                          static_cast<GLsizei>(count));
  ++_stats.drawCalls;
  _stats.triangles += count * static_cast<size_t>(m.indexCount / 3);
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

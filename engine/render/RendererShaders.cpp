// The renderer's GLSL: one source per kind of pass, compiled into several programs by the
// switches each ProgramId sets (kPrograms).
#include "engine/render/internal/RendererParts.h"

#include <string>

namespace fb::render {

namespace {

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

}  // namespace

const ProgramSource kPrograms[kProgramCount] = {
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

unsigned Link(const ProgramSource& source, std::string& error, const char* version) {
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

bool Renderer::CompileAsES(std::string& error) {
  for (const ProgramSource& source : kPrograms) {
    unsigned p = Link(source, error, kVersionES);
    if (!p) return false;
    glDeleteProgram(p);
  }
  return true;
}

}  // namespace fb::render

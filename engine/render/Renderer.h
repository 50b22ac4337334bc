#pragma once
// Renderer: draws a scene's DrawList with OpenGL 3.3 core (shaders also valid GLSL ES 3.00
// apart from their version line).
//
// One frame: a depth-only pass into the sun's shadow map around where the camera looks, the
// opaque scenery, the characters' figures (first as pale silhouettes where the scenery hides
// them, then as they are), then the translucent instances and the ground marks, and last the
// edge smoothing (from the frame drawn off screen to the window) and the camera's light shafts
// over the picture (Render's steps below, in that order). Only what the camera's view holds is
// drawn, and only the casters inside the shadow map cast. A round shape is drawn from a coarser
// mesh where it is small on screen (in the shadow map: in its texels), at most half a pixel off
// its true outline (MeshDetail). Every pass draws each shape's instances at each level of detail
// in one instanced call, so the number of draw calls does not grow with the number of objects
// (Game2: about 25). Needs a current GL context from Init to Shutdown.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/EdgeMesh.h"
#include "engine/render/MeshDetail.h"
#include "engine/render/SceneDraw.h"

namespace fb {
class Camera;
class LightShafts;
class Scene;
}  // namespace fb

namespace fb::render {

// Where in the shadow map a caster can be drawn: its unit box seen along the light (x and y as
// the map lies), the box's centre and the pictures of its three edges.
struct CasterBox {
  glm::vec2 centre;
  std::array<glm::vec2, 3> edges;
  const MeshInstance* caster;
};

// Render's steps, for the per-step timings (Renderer::timeSteps); Edges is the copy of the picture
// the edge filter reads and the filter itself (0 without anti-aliasing).
enum class RenderStep { Clear, Upload, Shadow, Opaque, Figures, Translucent, Edges, Shafts, Count };

struct RenderStats {
  int drawCalls = 0;  // GL draw calls of the 3D passes this frame
  size_t instances = 0;
  size_t triangles = 0;        // drawn for the camera (the shadow map's not counted)
  size_t shadowTriangles = 0;  // drawn into the shadow map
  size_t renderers = 0;
  size_t culled = 0;             // instances outside the camera's view, not drawn
  size_t casters = 0;            // instances drawn into the shadow map
  size_t edgeStrips = 0;         // edges the edge filter is drawn along
  size_t floorSquares = 0;       // squares of the floors' split tops drawn
  size_t shadowFreeSquares = 0;  // of those, drawn without shadow lookups (no shadow reaches)
  size_t shadowFreeBoxes = 0;    // boxes (not floors) drawn without them, no other's shadow near
  int sceneWidth = 0, sceneHeight = 0;  // pixels the 3D scene was drawn at (renderScale)
  // Milliseconds of wall time per step, GPU work included; filled only with timeSteps on.
  std::array<double, static_cast<size_t>(RenderStep::Count)> stepMs{};
};

// Whether GL_RENDERER names a rasterizer that runs on the CPU (Mesa's llvmpipe and softpipe, its
// old swrast, SwiftShader), where reading the window back is cheaper than copying into it.
bool IsSoftwareRasterizer(std::string_view glRenderer);

class Renderer {
 public:
  Renderer() = default;
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Compiles the shaders and builds the meshes; false with the reason (a compile log) on failure.
  bool Init(std::string& error);
  // Compiles and links every shader as GLSL ES 3.00 (the phone's dialect) and throws the programs
  // away: a check that they stay portable. Needs a context that accepts ES shaders (desktop GL
  // 4.3 or ARB_ES3_compatibility).
  static bool CompileAsES(std::string& error);
  void Shutdown();

  // Draws `scene` (null: just clear) seen from `camera` (null: clear to a neutral colour) into the
  // window's framebuffer of width x height pixels. `meanwhile`, if given, runs once inside, while
  // the GPU draws the shadow map that the camera's passes then wait for: work for the CPU alone
  // (laying out the HUD) that would otherwise leave the GPU idle. It must not change what this
  // frame draws: the scene was already collected when it runs.
  void Render(const Scene* scene, const Camera* camera, int width, int height,
              const std::function<void()>& meanwhile = {});

  bool shadows = true;
  // Smooth edges: a filter over the finished picture that blends along hard edges (drawn only
  // along the folds and outlines of what is drawn), and shadow edges blended over a 4 x 3 patch
  // of texels instead of 2 x 2.
  bool antiAliasing = true;
  // Where the edge filter finds the picture it reads. On: the scene is drawn straight into the
  // window and read back from it (a software renderer reads a window back at memory speed, but
  // copies a picture into one pixel by pixel). Off: the scene is drawn off screen and copied to
  // the window (a GPU copies for next to nothing, a read back stalls it). Init sets it from the
  // driver's name (IsSoftwareRasterizer); the browser always draws off screen.
  bool readBackPicture = false;
  bool softShadows = true;
  // The camera's LightShafts effect, when it has one and it is enabled.
  bool lightShafts = true;
  int shadowMapSize = 1024;  // texels; a software renderer pays for every one
  // The squares of a floor's top and the boxes that no caster's shadow can reach drawn without
  // the shadow lookups (the same picture for less work); off only to compare against.
  bool shadowFreeFloors = true;
  // Waits for the GPU after every step and records how long each took (stats().stepMs): for
  // benchmarks only, since the waits themselves slow the frame.
  bool timeSteps = false;
  // Hands each finished pass to the GPU at once (glFlush) instead of at the next wait, so a
  // software renderer's threads rasterise it while this thread sets up the next one. Init sets
  // it where the picture is read back (a rasterizer on the CPU); a GPU gains nothing from it.
  bool handOffPasses = false;

  // The 3D scene's size as a fraction of the window's width and height, [RenderScale's lowest,
  // 1]: below 1 it is drawn off screen that much smaller (edge filter and light shafts included)
  // and stretched over the window. What is drawn after Render (the HUD) keeps the window's size.
  float renderScale = 1.0f;
  // Tests of the scale's control only: every pixel of the 3D scene blended over this many times
  // more (invisible fills of the whole picture), a cost that goes with the scene's pixels.
  int pixelCost = 0;

  const RenderStats& stats() const { return _stats; }

 private:
  struct Mesh {
    unsigned vao = 0, vbo = 0, ibo = 0;
    int indexCount = 0;
  };
  // A mesh per shape and level of detail (MeshDetail), shape by shape, finest level first: slot
  // shape * kDetailLevels + level. Shapes without levels use their first slot only.
  static constexpr size_t kMeshSlots = kShapeCount * kDetailLevels;
  using Batches = std::array<std::vector<MeshInstance>, kMeshSlots>;
  // Where the sun's shadow map lies this frame, and whether it is drawn at all.
  struct ShadowView {
    bool on = false;
    glm::mat4 lightViewProj{1.0f};  // what the shadow pass draws, into all but the map's edge
    glm::mat4 lookup{1.0f};         // the same points as the map's texture holds them
  };
  static size_t InstanceCount(const Batches& batches);
  void BindInstances(const Mesh& mesh, size_t firstInstance);
  // Draws every non-empty batch with one instanced call; `cursor` is the first batch's instance
  // in the frame's upload and moves past the batches drawn.
  void DrawBatches(const Batches& batches, size_t& cursor, bool shadowPass);
  bool EnsureShadowMap();

  // The steps of Render, in the order it takes them.
  void ClearFrame(const Camera* camera, int width, int height);
  // The instances the camera can see (opaque ones near to far, floors last) and the shadow
  // casters inside the shadow map whose shadow can reach the camera's view, from the frame's
  // DrawList, each filed under the level of detail its size in the picture of `height` pixels
  // (a caster: in the shadow map's texels) allows.
  void SelectInstances(const Camera& camera, const ShadowView& shadow, int height);
  void UploadInstances();  // the selected instances, then the shadow casters
  // Draws `count` instances of mesh `m` from the upload's instance `first` in one call.
  void DrawRange(const Mesh& m, size_t first, size_t count);
  ShadowView PlaceShadowMap(const Camera& camera);
  void BeginScenePasses();  // depth test on, blending off, multisampling as asked
  void ShadowPass(const glm::mat4& lightViewProj, size_t cursor);
  // Makes this frame's lit program current, and readies its twin without the fog (_litNear).
  void UseLitProgram(const Camera& camera, const ShadowView& shadow);
  // Makes the lit `program` current with every uniform of the frame's camera, light and fog.
  void SetLitUniforms(unsigned program, const Camera& camera, const ShadowView& shadow);
  // Makes `program` current with the camera's and the light's matrices, the eye and the pull.
  static void SetCameraUniforms(unsigned program, const Camera& camera, const ShadowView& shadow,
                                float pull);
  void OpaquePass(size_t& cursor, const ShadowView& shadow);
  // The box floors (the uploads' instances from `first`): the squares of their tops a shadow
  // can reach with the lookups, the others without.
  void DrawFloors(size_t first, const ShadowView& shadow);
  // The boxes but the floors (the uploads' instances from `first`; `lit` the frame's lit
  // program): those another caster's shadow can reach with the lookups, the others without.
  void DrawBoxes(size_t first, unsigned lit, const ShadowView& shadow);
  // How far a shadow lookup reads around its point, in the shadow map's view.
  float LookupReach() const;
  // Silhouettes through the scenery, then the figures (with the lit program in use on entry).
  void FigurePass(size_t& cursor, const Camera& camera, const ShadowView& shadow);
  void TranslucentPass(size_t& cursor);
  void EndScenePasses();
  // The camera's light shafts, when it has them and they are enabled; else null.
  static const LightShafts* ActiveShafts(const Camera& camera);
  // The shafts' gradient at the grid's corners into _shaftCorners.
  void FillShaftGrid(const LightShafts& fx, int width, int height);
  // The grid's corner (x, y): its index, and its light premultiplied by its alpha.
  static uint32_t ShaftCorner(int x, int y);
  glm::vec4 ShaftLight(int x, int y) const;
  // The cells of the block of size x size cells at cell (x, y) that have some light into
  // _shaftIndices: the block as one quad where that draws the same to within two steps of
  // 8-bit colour, else its four quarters in turn.
  void AddShaftCells(int x, int y, int size);
  // The shafts blended over the window's picture, on the cells of the grid that have some light.
  void LightShaftsPass(const LightShafts& fx, int width, int height);
  // The off-screen picture of width x height (colour and depth) and the texture the window's
  // picture is read back into; false if the driver refuses them.
  bool EnsureSceneTarget(int width, int height);
  // The finished picture into the window (copied from off screen, or already there and read
  // back), its hard edges smoothed along the edges of what `camera` sees (this frame's
  // selection).
  // `readBack`: the picture is in _presentFbo, to be read back (else in the off-screen target).
  void PostPass(const Camera& camera, int width, int height, bool readBack);
  // The scaled picture's target (colour and depth) of width x height; false if the driver
  // refuses it. Its release (Shutdown).
  bool EnsureScaledTarget(int width, int height);
  void ReleaseScaledTarget();
  // The scaled picture stretched over the window's width x height.
  void UpscalePass(int width, int height);
  // pixelCost's fills over the picture of width x height in the bound framebuffer.
  void PixelCostPass(int width, int height);
  // The edges of each shape and the strips' buffers (InitEdgeStrips, from Init), their release,
  // and this frame's lines, over the edges that show from `camera`, into _stripCorners.
  void InitEdgeStrips();
  void ReleaseEdgeStrips();
  void CollectEdgeStrips(const Camera& camera);
  // This frame's lines collected and put in their buffer, ahead of PostPass that draws them.
  void PrepareEdgeStrips(const Camera& camera);
  // glFlush with handOffPasses on.
  void HandOff();
  void ReleaseBindings();
  // With timeSteps: waits for the GPU and books the time since the last mark to `step`.
  void MarkStep(RenderStep step);

  bool _ready = false;
  std::array<Mesh, kMeshSlots> _meshes{};
  Mesh _floorMesh;  // the box with its top split finely, for floors (their fog per corner)
  unsigned _instanceVbo = 0;
  size_t _instanceCapacity = 0;
  // Lit without / with hard / with soft shadows (with fog, without, and for floors),
  // silhouettes, shadow depth, light shafts, and the edge filter (two ways).
  static constexpr size_t kProgramSlots = 14;
  std::array<unsigned, kProgramSlots> _programs{};
  unsigned _shaftsVao = 0, _shaftsVbo = 0, _shaftsIbo = 0;
  std::vector<float> _shaftCorners;     // per corner: viewport x, y, RGB times A, then A
  std::vector<uint32_t> _shaftIndices;  // the cells with some light
  std::array<std::vector<MeshEdge>, kMeshSlots> _shapeEdges;  // of each slot's mesh
  // The edge filter's lines: per end the edge's ends in the world, then which end it is.
  static constexpr size_t kStripFloats = 7;
  Mesh _strips;
  std::vector<float> _stripCorners;
  unsigned _sceneFbo = 0, _sceneColor = 0, _sceneDepth = 0;
  unsigned _readBack = 0;              // the window's picture, its bytes in the window's order
  std::vector<unsigned char> _pixels;  // on their way from the window to _readBack
  glm::ivec2 _sceneSize{0};
  bool _sceneTargetOk = false;
  unsigned _drawFbo = 0;  // where this frame's scene passes draw: the off-screen picture or 0
  // Where the finished scene goes before the HUD: the window (0), or at a render scale below 1
  // the scaled picture, stretched over the window at the end.
  unsigned _presentFbo = 0;
  unsigned _scaledFbo = 0, _scaledColor = 0, _scaledDepth = 0;
  glm::ivec2 _scaledSize{0};
  bool _scaledTargetOk = false;
  // The pixel cost's and the stretch's programs; both draw one triangle from an empty VAO.
  unsigned _costProgram = 0, _upscaleProgram = 0, _costVao = 0;
  unsigned _shadowFbo = 0, _shadowTex = 0;
  int _shadowTexSize = 0;
  DrawList _list;
  // This frame's selection from _list, kept to reuse their storage.
  // Shadow casters: closed shapes (drawn with the faces toward the sun only), and open or
  // mirrored ones (both faces).
  Batches _opaque, _figures, _translucent, _casters, _openCasters;
  std::array<size_t, kMeshSlots> _floorStart{};  // in each _opaque batch, the first floor
  std::array<size_t, kMeshSlots> _nearEnd{};     // and the first not wholly nearer than the fog
  unsigned _litNear = 0;                         // this frame's lit program without the fog
  unsigned _litFloor = 0;                        // and for box floors
  unsigned _litFloorSunny = 0;          // for box floors' squares no shadow reaches: no lookups
  std::vector<uint32_t> _floorOrder;    // the floor mesh's indices as built
  std::vector<uint32_t> _floorIndices;  // this frame's, each floor's shaded squares first
  struct FloorSplit {
    size_t at, shaded, sunny;  // where a floor's indices start; how many with lookups, without
  };
  std::vector<FloorSplit> _floorSplits;
  std::vector<CasterBox> _casterBoxes;  // where this frame's casters lie in the shadow map
  std::vector<uint8_t> _sunnyBoxes;     // DrawBoxes: which boxes no other caster's shadow reaches
  std::vector<uint8_t> _shadowedSquares;
  std::vector<float> _upload;
  RenderStats _stats;
  std::chrono::steady_clock::time_point _stepStart;
};

}  // namespace fb::render

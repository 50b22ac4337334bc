// The renderer against a real GL context (Mesa's software renderer: an X display when there is
// one, SDL's offscreen driver otherwise): the shaders build, in both dialects, and a small
// scene comes out where the camera looks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/camera/Camera.h"
#include "engine/platform/Window.h"
#include "engine/render/GL.h"
#include "engine/render/MeshDetail.h"
#include "engine/render/PrimitiveMesh.h"
#include "engine/render/Renderer.h"
#include "tests/support/ParamName.h"
#include "tests/support/SceneTestContext.h"
#include "tests/support/WindowSuite.h"

namespace {

constexpr int kSize = 256;

class RendererGL : public fbtest::WindowSuite<kSize> {
 protected:
  void SetUp() override { ASSERT_NE(window, nullptr) << "no GL context: " << openError; }

  struct Rgb {
    int r, g, b;
  };
  // The pixel at (x, y) of the back buffer, origin bottom left.
  static Rgb Pixel(int x, int y) {
    unsigned char p[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }
  // The pixel over a world point, as `camera` draws it.
  static Rgb PixelOver(const fb::Camera& camera, const glm::vec3& world) {
    const glm::vec3 s = camera.WorldToScreenPoint(world);
    return Pixel(static_cast<int>(s.x), static_cast<int>(s.y));
  }
  // The whole back buffer of size x size pixels, RGBA, rows from the bottom.
  static std::vector<unsigned char> Picture(int size = kSize) {
    std::vector<unsigned char> p(static_cast<size_t>(size) * static_cast<size_t>(size) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
  }
  // `text` with each placeholder (the first of a pair) replaced by its value, in order: a
  // placeholder named twice takes two pairs.
  static std::string Filled(std::string text,
                            std::initializer_list<std::pair<const char*, std::string>> values) {
    for (const auto& [name, value] : values) {
      const size_t at = text.find(name);
      EXPECT_NE(at, std::string::npos) << name;
      if (at != std::string::npos) text.replace(at, std::string(name).size(), value);
    }
    return text;
  }
  // Starts `renderer` for pictures of kSize without the edge filter; false (and the test fails)
  // when it cannot start.
  static bool StartPlain(fb::render::Renderer& renderer) {
    std::string error;
    if (!renderer.Init(error)) {
      ADD_FAILURE() << error;
      return false;
    }
    renderer.antiAliasing = false;
    fb::Screen::SetSize(kSize, kSize);
    return true;
  }
  // Loads `scene` into `ctx`, starts `renderer` (StartPlain) and draws one frame of kSize
  // through the main camera; that camera, or null (and the test fails) when any step fails.
  static const fb::Camera* DrawPlain(fbtest::SceneTestContext& ctx, fb::render::Renderer& renderer,
                                     const std::string& scene) {
    if (!ctx.LoadText(scene) || !StartPlain(renderer)) return nullptr;
    const fb::Camera* camera = fb::Camera::main();
    if (!camera) {
      ADD_FAILURE() << "no main camera";
      return nullptr;
    }
    renderer.Render(&ctx.scene(), camera, kSize, kSize);
    return camera;
  }
};

TEST_F(RendererGL, shaders_build_as_desktop_glsl_and_as_glsl_es) {
  fb::render::Renderer renderer;
  std::string error;
  EXPECT_TRUE(renderer.Init(error)) << error;
  EXPECT_TRUE(fb::render::Renderer::CompileAsES(error)) << error;
}

// A red box straight ahead on a background of the camera's colour; the sun behind the camera.
TEST_F(RendererGL, draws_the_scene_through_the_main_camera) {
  fbtest::SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [
    {"id": "cam", "name": "Camera", "tag": "MainCamera", "position": [0, 0, -5], "components": [
      {"type": "Camera", "fieldOfView": 40, "backgroundColor": [0, 0, 1, 1]}]},
    {"id": "sun", "name": "Sun", "rotation": [20, 10, 0], "components": [
      {"type": "Light", "intensity": 1, "ambient": [0.3, 0.3, 0.3, 1], "fogStart": 50, "fogEnd": 100}]},
    {"id": "box", "name": "Box", "components": [
      {"type": "MeshRenderer", "shape": "Box", "color": [1, 0, 0, 1], "size": [1, 1, 1]}]}]})"));
  fb::Screen::SetSize(kSize, kSize);
  fb::render::Renderer renderer;
  std::string error;
  ASSERT_TRUE(renderer.Init(error)) << error;
  const fb::Camera* camera = fb::Camera::main();
  ASSERT_NE(camera, nullptr);
  renderer.Render(&ctx.scene(), camera, kSize, kSize);
  Rgb centre = Pixel(kSize / 2, kSize / 2), corner = Pixel(4, 4);
  EXPECT_GT(centre.r, 150) << "the box's lit front face";
  EXPECT_LT(centre.g, 40);
  EXPECT_LT(centre.b, 40);
  EXPECT_LT(corner.r, 20);
  EXPECT_GT(corner.b, 230) << "the camera's background";
  EXPECT_GT(renderer.stats().drawCalls, 0);
  EXPECT_EQ(renderer.stats().instances, 1u);
}

// A character hidden behind a wall shows through it faintly; the wall alone stays its colour.
TEST_F(RendererGL, a_hidden_character_shows_through_the_wall_in_front) {
  const std::string scene = R"({"objects": [
    {"id": "cam", "name": "Camera", "tag": "MainCamera", "position": [0, 1, -6], "components": [
      {"type": "Camera", "fieldOfView": 40, "backgroundColor": [0, 0, 0, 1]}]},
    {"id": "sun", "name": "Sun", "rotation": [30, 0, 0], "components": [
      {"type": "Light", "intensity": 1, "ambient": [0.3, 0.3, 0.3, 1], "fogStart": 50, "fogEnd": 100}]},
    {"id": "wall", "name": "Wall", "position": [0, 1, -2], "components": [
      {"type": "MeshRenderer", "shape": "Box", "color": [0.5, 0, 0, 1], "size": [4, 4, 0.2]}]},
    {"id": "kid", "name": "Kid", "active": ACTIVE, "position": [0, 0.2, 1], "components": [
      {"type": "Animator", "model": "Character"},
      {"type": "MeshRenderer", "shape": "Capsule", "color": [0, 1, 0, 1], "size": [0.6, 1.6, 0.6], "offset": [0, 0.8, 0]}]}]})";
  fb::render::Renderer renderer;
  std::string error;
  ASSERT_TRUE(renderer.Init(error)) << error;
  fb::Screen::SetSize(kSize, kSize);
  auto centre = [&](const char* active) {
    fbtest::SceneTestContext ctx;
    EXPECT_TRUE(ctx.LoadText(Filled(scene, {{"ACTIVE", active}})));
    renderer.Render(&ctx.scene(), fb::Camera::main(), kSize, kSize);
    return Pixel(kSize / 2, kSize / 2 + 10);  // the figure's chest
  };
  Rgb wallOnly = centre("false"), withKid = centre("true");
  EXPECT_LT(wallOnly.g, 10);
  EXPECT_GT(withKid.g, wallOnly.g + 60) << "no silhouette through the wall";
  EXPECT_GT(withKid.r, 60) << "the wall must still show under the silhouette";
}

// Looking straight down at a floor; a tall post stands outside the picture, and the low sun
// throws its shadow into it. The post is not drawn (culled) but still casts; a short post there,
// whose shadow stays outside, does not cast; and a post in view is drawn.
TEST_F(RendererGL, what_the_camera_cannot_see_is_skipped_but_still_casts_its_shadow) {
  const std::string scene = R"({"objects": [
    {"id": "cam", "name": "Camera", "tag": "MainCamera", "position": [0, 10, 0], "rotation": [90, 0, 0],
     "components": [{"type": "Camera", "fieldOfView": 40, "backgroundColor": [0, 0, 1, 1]}]},
    {"id": "sun", "name": "Sun", "rotation": [45, -90, 0], "components": [
      {"type": "Light", "intensity": 1, "ambient": [0.2, 0.2, 0.2, 1], "fogStart": 50, "fogEnd": 100}]},
    {"id": "floor", "name": "Floor", "position": [0, -0.1, 0], "components": [
      {"type": "MeshRenderer", "shape": "Box", "color": [1, 1, 1, 1], "size": [30, 0.2, 30], "castShadows": false}]},
    {"id": "post", "name": "Post", "position": [POST_X, POST_Y, 0], "components": [
      {"type": "MeshRenderer", "shape": "Box", "color": [1, 0, 0, 1], "size": [0.5, POST_H, 0.5]}]}]})";
  fb::render::Renderer renderer;
  ASSERT_TRUE(StartPlain(renderer));
  struct Result {
    Rgb centre;
    size_t culled, instances, casters;
  };
  auto draw = [&](const char* postX, float height = 10.0f) {
    fbtest::SceneTestContext ctx;
    EXPECT_TRUE(ctx.LoadText(Filled(scene, {{"POST_X", postX},
                                            {"POST_Y", std::to_string(height / 2)},
                                            {"POST_H", std::to_string(height)}})));
    renderer.Render(&ctx.scene(), fb::Camera::main(), kSize, kSize);
    return Result{Pixel(kSize / 2, kSize / 2), renderer.stats().culled, renderer.stats().instances,
                  renderer.stats().casters};
  };
  const Result far = draw("60"), outside = draw("9"), inside = draw("1.5");
  // A short post there throws a shadow too short to reach the picture: no need to cast it.
  const Result away = draw("9", 1.0f);
  EXPECT_EQ(far.culled, 1u) << "a post far away is drawn";
  EXPECT_GT(far.centre.r, 150) << "the floor in the sun";
  EXPECT_EQ(outside.culled, 1u) << "a post outside the picture is drawn";
  EXPECT_LT(outside.centre.r, far.centre.r - 60) << "the post's shadow is gone from the picture";
  EXPECT_EQ(outside.casters, 1u);
  EXPECT_EQ(inside.culled, 0u);
  EXPECT_EQ(inside.instances, 2u);
  EXPECT_EQ(away.casters, 0u) << "a post whose shadow stays outside the picture still casts";
}

// A wall runs out past the edge of what the shadow map covers (fog to 40: 12 units either side
// of the ground point looked at), seen from straight above in a slanting sun. Its shadow falls
// beside it inside the map; out beyond the map and the wall's end the ground is in the sun, not
// darkened by the wall's shadow carried on from the map's edge.
TEST_F(RendererGL, ground_beyond_the_shadow_map_is_in_the_sun) {
  fbtest::SceneTestContext ctx;
  fb::render::Renderer renderer;
  const fb::Camera* camera = DrawPlain(ctx, renderer, R"({"objects": [
    {"id": "cam", "name": "Camera", "tag": "MainCamera", "position": [0, 30, 0], "rotation": [90, 0, 0],
     "components": [{"type": "Camera", "fieldOfView": 60, "backgroundColor": [0, 0, 1, 1]}]},
    {"id": "sun", "name": "Sun", "rotation": [45, 0, 0], "components": [
      {"type": "Light", "intensity": 1, "ambient": [0.2, 0.2, 0.2, 1], "fogStart": 39, "fogEnd": 40}]},
    {"id": "floor", "name": "Floor", "position": [0, 0.4, 0], "components": [
      {"type": "MeshRenderer", "shape": "Box", "color": [1, 1, 1, 1], "size": [60, 0.2, 60], "castShadows": false}]},
    {"id": "wall", "name": "Wall", "position": [1.75, 1.5, 0], "components": [
      {"type": "MeshRenderer", "shape": "Box", "color": [1, 0, 0, 1], "size": [23.5, 2, 0.5]}]}]})");
  ASSERT_NE(camera, nullptr);
  // The side of the wall its shadow falls on, inside the map (the floor's top at 0.5, clear of
  // the ground tiles).
  const Rgb a = PixelOver(*camera, {5.0f, 0.5f, 1.2f}), b = PixelOver(*camera, {5.0f, 0.5f, -1.2f});
  const float side = a.r < b.r ? 1.2f : -1.2f;
  const Rgb shaded = a.r < b.r ? a : b, sunny = a.r < b.r ? b : a;
  ASSERT_LT(shaded.r, sunny.r - 60) << "no shadow beside the wall";
  const Rgb beyond = PixelOver(*camera, {16.0f, 0.5f, side});
  EXPECT_NEAR(beyond.r, sunny.r, 12) << "the wall's shadow carried on beyond the map";
}

// A long red slab from near the camera out past the fog's end, its middle nearer than where the
// fog starts: its near end keeps its colour and its far end is the fog's blue (the parts of the
// scene wholly nearer than the fog are drawn without it, so the slab must not count as near).
TEST_F(RendererGL, fog_covers_what_lies_past_its_start_even_on_a_near_object) {
  fbtest::SceneTestContext ctx;
  fb::render::Renderer renderer;
  const fb::Camera* camera = DrawPlain(ctx, renderer, R"({"objects": [
    {"id": "cam", "name": "Camera", "tag": "MainCamera", "position": [0, 3, 0], "rotation": [20, 0, 0],
     "components": [{"type": "Camera", "fieldOfView": 60, "backgroundColor": [0, 0, 0, 1]}]},
    {"id": "sun", "name": "Sun", "rotation": [60, 30, 0], "components": [
      {"type": "Light", "intensity": 1, "ambient": [0.3, 0.3, 0.3, 1], "fogColor": [0, 0, 1, 1],
       "fogStart": 9, "fogEnd": 12}]},
    {"id": "slab", "name": "Slab", "position": [0, 0, 8], "components": [
      {"type": "MeshRenderer", "shape": "Box", "color": [1, 0, 0, 1], "size": [3, 0.2, 16]}]}]})");
  ASSERT_NE(camera, nullptr);
  const Rgb nearEnd = PixelOver(*camera, {0.0f, 0.1f, 3.0f}),
            farEnd = PixelOver(*camera, {0.0f, 0.1f, 15.0f});
  EXPECT_GT(nearEnd.r, 150) << "the slab's own red, near the camera";
  EXPECT_LT(nearEnd.b, 20);
  EXPECT_GT(farEnd.b, 200) << "no fog past its end";
  EXPECT_LT(farEnd.r, 20);
}

// A wide floor seen from above, the fog from 14 to 30 units: at every distance along it the floor
// is mixed with the fog's blue as far as the distance says (floors take their fog from the
// corners of their finely split top, so the split must be fine enough and the fog's sums right).
TEST_F(RendererGL, a_floor_fades_into_the_fog_as_its_distance_says) {
  fbtest::SceneTestContext ctx;
  fb::render::Renderer renderer;
  const fb::Camera* camera = DrawPlain(ctx, renderer, R"({"objects": [
    {"id": "cam", "name": "Camera", "tag": "MainCamera", "position": [0, 10, 0], "rotation": [40, 0, 0],
     "components": [{"type": "Camera", "fieldOfView": 60, "backgroundColor": [0, 0, 0, 1]}]},
    {"id": "sun", "name": "Sun", "rotation": [60, 30, 0], "components": [
      {"type": "Light", "intensity": 0, "ambient": [1, 1, 1, 1], "fogColor": [0, 0, 1, 1],
       "fogStart": 14, "fogEnd": 30}]},
    {"id": "floor", "name": "Floor", "position": [0, 0.4, 15], "components": [
      {"type": "MeshRenderer", "shape": "Box", "color": [1, 0, 0, 1], "size": [40, 0.2, 40]}]}]})");
  ASSERT_NE(camera, nullptr);
  for (float z = 6.0f; z <= 31.0f; z += 2.5f) {
    // The top lies at 0.5, clear of the ground tiles at 0.
    const glm::vec3 at(0.0f, 0.5f, z);
    const float fog =
        glm::clamp((glm::distance(at, glm::vec3(0.0f, 10.0f, 0.0f)) - 14.0f) / 16.0f, 0.0f, 1.0f);
    const Rgb p = PixelOver(*camera, at);
    EXPECT_NEAR(p.r, 255.0f * (1.0f - fog), 8.0f) << "z " << z;
    EXPECT_NEAR(p.b, 255.0f * fog, 8.0f) << "z " << z;
  }
}

// A caster standing in the low sun beside the picture's middle, its shadow thrown across it:
// closed shapes go into the shadow map with their faces toward the sun only, so the open and the
// mirrored ones must still cast, whichever way they face. A row per caster.
struct CasterCase {
  const char* name;
  const char* fields;  // the caster object's fields after its name
};

void PrintTo(const CasterCase& c, std::ostream* os) { *os << c.name; }

class ShadowCaster : public RendererGL, public ::testing::WithParamInterface<CasterCase> {};

TEST_P(ShadowCaster, casts_whichever_way_its_faces_turn) {
  const std::string text = R"({"objects": [
    {"id": "cam", "name": "Camera", "tag": "MainCamera", "position": [0, 10, 0], "rotation": [90, 0, 0],
     "components": [{"type": "Camera", "fieldOfView": 40, "backgroundColor": [0, 0, 1, 1]}]},
    {"id": "sun", "name": "Sun", "rotation": [45, -90, 0], "components": [
      {"type": "Light", "intensity": 1, "ambient": [0.2, 0.2, 0.2, 1], "fogStart": 50, "fogEnd": 100}]},
    {"id": "floor", "name": "Floor", "position": [0, -0.1, 0], "components": [
      {"type": "MeshRenderer", "shape": "Box", "color": [1, 1, 1, 1], "size": [30, 0.2, 30], "castShadows": false}]},
    {"id": "caster", "name": "Caster", FIELDS}]})";
  fbtest::SceneTestContext ctx;
  fb::render::Renderer renderer;
  const fb::Camera* camera =
      DrawPlain(ctx, renderer, Filled(text, {{"FIELDS", GetParam().fields}}));
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(renderer.stats().casters, 1u);
  // The sun travels toward -x, 45 degrees down: a caster 2 high at x = 2 shades the ground from
  // x = 2 to x = 0; beyond, at x = -1, the floor is in the sun.
  const Rgb shaded = PixelOver(*camera, {1.0f, 0.0f, 0.0f}),
            sunny = PixelOver(*camera, {-1.0f, 0.0f, 0.0f});
  EXPECT_GT(sunny.r, 150) << "the floor in the sun";
  EXPECT_LT(shaded.r, sunny.r - 60) << "no shadow";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ShadowCaster,
    ::testing::Values(CasterCase{"box", R"("position": [2, 1, 0], "components": [
      {"type": "MeshRenderer", "shape": "Box", "color": [1, 0, 0, 1], "size": [0.3, 2, 2]}])"},
                      CasterCase{"mirrored_box",
                                 R"("position": [2, 1, 0], "scale": [-1, 1, 1], "components": [
      {"type": "MeshRenderer", "shape": "Box", "color": [1, 0, 0, 1], "size": [0.3, 2, 2]}])"},
                      CasterCase{"plane_turned_one_way",
                                 R"("position": [2, 1, 0], "rotation": [0, 0, 90], "components": [
      {"type": "MeshRenderer", "shape": "Plane", "color": [1, 0, 0, 1], "size": [2, 1, 2]}])"},
                      CasterCase{"plane_turned_the_other_way",
                                 R"("position": [2, 1, 0], "rotation": [0, 0, -90], "components": [
      {"type": "MeshRenderer", "shape": "Plane", "color": [1, 0, 0, 1], "size": [2, 1, 2]}])"}),
    [](const ::testing::TestParamInfo<CasterCase>& info) { return info.param.name; });

// A floor seen from straight above in a slanting sun, with what stands on it: the squares of its
// top no shadow reaches, and the boxes no other caster's shadow reaches, are drawn without the
// shadow lookups, and the picture is the one drawn with the lookups everywhere, shadows and all;
// where the casters stand, the ground in their shadow is darker than the same ground drawn
// without shadows. A row per arrangement.
struct FloorCase {
  const char* name;
  const char* objects;  // the objects on the floor (each with a leading comma)
  bool floorCasts;      // the floor itself goes into the shadow map too
  bool shadows;
  float minSunny;     // the share of the floor's squares drawn without lookups, at least
  size_t sunnyBoxes;  // the boxes drawn without them
};

void PrintTo(const FloorCase& c, std::ostream* os) { *os << c.name; }

class RendererGLFloor : public RendererGL, public ::testing::WithParamInterface<FloorCase> {};

TEST_P(RendererGLFloor, squares_no_shadow_reaches_skip_the_lookups_and_look_the_same) {
  const FloorCase& c = GetParam();
  const std::string text = R"({"objects": [
    {"id": "cam", "name": "Camera", "tag": "MainCamera", "position": [0, 18, 0], "rotation": [90, 0, 0],
     "components": [{"type": "Camera", "fieldOfView": 60, "backgroundColor": [0, 0, 1, 1]}]},
    {"id": "sun", "name": "Sun", "rotation": [50, 30, 0], "components": [
      {"type": "Light", "intensity": 1, "ambient": [0.2, 0.2, 0.2, 1], "fogStart": 50, "fogEnd": 100}]},
    {"id": "floor", "name": "Floor", "position": [0, -0.1, 0], "components": [
      {"type": "MeshRenderer", "shape": "Box", "color": [1, 1, 1, 1], "size": [20, 0.2, 20], "castShadows": CASTS}]}
    OBJECTS]})";
  fbtest::SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadText(
      Filled(text, {{"CASTS", c.floorCasts ? "true" : "false"}, {"OBJECTS", c.objects}})));
  fb::render::Renderer renderer;
  ASSERT_TRUE(StartPlain(renderer));
  const fb::Camera* camera = fb::Camera::main();
  ASSERT_NE(camera, nullptr);
  auto draw = [&](bool shadows, bool split) {
    renderer.shadows = shadows;
    renderer.shadowFreeFloors = split;
    renderer.Render(&ctx.scene(), camera, kSize, kSize);
    return Picture();
  };
  const std::vector<unsigned char> unlit = draw(false, true), whole = draw(c.shadows, false);
  const std::vector<unsigned char> split = draw(c.shadows, true);
  const fb::render::RenderStats stats = renderer.stats();
  ASSERT_GT(stats.floorSquares, 0u);
  if (c.shadows)
    EXPECT_GE(static_cast<float>(stats.shadowFreeSquares),
              c.minSunny * static_cast<float>(stats.floorSquares))
        << "too few squares drawn without lookups";
  else
    EXPECT_EQ(stats.shadowFreeSquares, 0u) << "without shadows the floor draws as before";
  EXPECT_EQ(stats.shadowFreeBoxes, c.sunnyBoxes);
  size_t differ = 0, darker = 0;
  for (size_t i = 0; i < split.size(); i += 4) {
    for (size_t k = 0; k < 3; ++k)
      if (std::abs(split[i + k] - whole[i + k]) > 1) {
        ++differ;
        break;
      }
    if (split[i] + 60 < unlit[i]) ++darker;
  }
  EXPECT_EQ(differ, 0u) << "pixels not as drawn with the lookups everywhere";
  const bool casts = c.shadows && std::string(c.objects).find("Box") != std::string::npos;
  if (casts)
    EXPECT_GT(darker, 100u) << "no shadow on the floor";
  else
    EXPECT_EQ(darker, 0u);
}

constexpr const char* kBlock = R"(,
    {"id": "block", "name": "Block", "position": [0, 1, 0], "components": [
      {"type": "MeshRenderer", "shape": "Box", "color": [1, 0, 0, 1], "size": [1, 2, 1]}]})";

INSTANTIATE_TEST_SUITE_P(
    Arrangements, RendererGLFloor,
    ::testing::Values(
        FloorCase{"a_block_in_the_middle", kBlock, false, true, 0.8f, 1},
        // The floor's own box is a caster near the block: the block keeps its lookups.
        FloorCase{"a_block_on_a_floor_that_casts_too", kBlock, true, true, 0.8f, 0},
        FloorCase{"a_block_at_the_floors_edge", R"(,
    {"id": "block", "name": "Block", "position": [9.6, 1, -4], "rotation": [0, 20, 0], "components": [
      {"type": "MeshRenderer", "shape": "Box", "color": [1, 0, 0, 1], "size": [1.5, 2, 1]}]})",
                  false, true, 0.8f, 1},
        FloorCase{"a_tall_pole_whose_shadow_reaches_far", R"(,
    {"id": "pole", "name": "Pole", "position": [-2, 6, -2], "components": [
      {"type": "MeshRenderer", "shape": "Box", "color": [1, 0, 0, 1], "size": [0.3, 12, 0.3]}]})",
                  false, true, 0.6f, 1},
        FloorCase{"a_block_beside_a_pole", R"(,
    {"id": "pole", "name": "Pole", "position": [-2, 6, -2], "components": [
      {"type": "MeshRenderer", "shape": "Box", "color": [1, 0, 0, 1], "size": [0.3, 12, 0.3]}]},
    {"id": "block", "name": "Block", "position": [-2, 0.5, -1.3], "components": [
      {"type": "MeshRenderer", "shape": "Box", "color": [1, 0, 0, 1], "size": [1, 1, 1]}]})",
                  false, true, 0.6f, 0},
        FloorCase{"no_casters", "", false, true, 1.0f, 0},
        FloorCase{"shadows_off", kBlock, false, false, 0.0f, 0}),
    [](const ::testing::TestParamInfo<FloorCase>& info) { return info.param.name; });

// A shape turned about the view axis: its slanted edges come out as stairs of whole pixels
// without the edge filter, and with it as steps blended between the shape's and the
// background's colours; the shape's face and the background away from the edges stay as they
// were. The filter is drawn only along the edges that show (folds, and outlines for the eye), so
// each kind is a row: a box's folds, a sphere's outline, a capsule's outline down its stretched
// middle. Drawn at two sizes, so the filter's picture follows the window's size; and both ways
// the filter gets its picture: read back from the window, and drawn off screen.
struct SmoothShape {
  const char* name;
  const char* renderer;  // the MeshRenderer's shape and size
  float minBlended;      // pixels blended with the filter, at least, per pixel of picture width
};

class RendererGLEdges : public RendererGL,
                        public ::testing::WithParamInterface<std::tuple<SmoothShape, bool>> {};

TEST_P(RendererGLEdges, the_edge_filter_blends_slanted_edges_and_leaves_flat_colour_alone) {
  fbtest::SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadText(std::string(R"({"objects": [
    {"id": "cam", "name": "Camera", "tag": "MainCamera", "position": [0, 0, -5], "components": [
      {"type": "Camera", "fieldOfView": 40, "backgroundColor": [0, 0, 1, 1]}]},
    {"id": "sun", "name": "Sun", "rotation": [0, 0, 0], "components": [
      {"type": "Light", "intensity": 0, "ambient": [1, 1, 1, 1], "fogStart": 50, "fogEnd": 100}]},
    {"id": "shape", "name": "Shape", "rotation": [0, 0, 17], "components": [
      {"type": "MeshRenderer", )") +
                           std::get<0>(GetParam()).renderer +
                           R"(, "color": [1, 0, 0, 1], "castShadows": false}]}]})"));
  fb::render::Renderer renderer;
  std::string error;
  ASSERT_TRUE(renderer.Init(error)) << error;
  renderer.shadows = false;
  renderer.readBackPicture = std::get<1>(GetParam());
  for (int size : {kSize, kSize / 2}) {
    SCOPED_TRACE("picture of " + std::to_string(size) + " pixels");
    fb::Screen::SetSize(size, size);
    auto picture = [&](bool smooth) {
      renderer.antiAliasing = smooth;
      glViewport(0, 0, size, size);
      renderer.Render(&ctx.scene(), fb::Camera::main(), size, size);
      return Picture(size);
    };
    // Between the shape's red (about 220, 0, 0 under the ambient light) and the blue background.
    auto blended = [](const std::vector<unsigned char>& px) {
      int n = 0;
      for (size_t i = 0; i < px.size(); i += 4) n += px[i] > 12 && px[i + 2] > 12 ? 1 : 0;
      return n;
    };
    const auto hard = picture(false), smooth = picture(true);
    EXPECT_LT(blended(hard), size / 8) << "edges blended without the filter";
    EXPECT_GT(blended(smooth), std::get<0>(GetParam()).minBlended * static_cast<float>(size))
        << "the filter left the stairs as they were";
    for (auto [x, y] : {std::pair{size / 2, size / 2}, std::pair{3, 3}}) {
      const size_t i = (static_cast<size_t>(y) * size + x) * 4;
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(hard[i + c], smooth[i + c], 2) << "flat colour changed at " << x << ", " << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, RendererGLEdges,
    ::testing::Combine(
        ::testing::Values(
            SmoothShape{"box_folds", R"("shape": "Box", "size": [1.2, 1.2, 0.1])", 0.6f},
            SmoothShape{"sphere_outline", R"("shape": "Sphere", "size": [1.4, 1.4, 1.4])", 0.6f},
            SmoothShape{"capsule_outline", R"("shape": "Capsule", "size": [0.5, 2.4, 0.5])", 0.6f}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<SmoothShape, bool>>& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "_read_back" : "_off_screen");
    });

// An edge hidden behind something nearer changes nothing: two boxes' outlines run behind a lit
// sphere (its shading changes from pixel to pixel, so a blend across a line that is not there
// shows), and the sphere's face well inside its own outline comes out as without the filter.
// Both ways the filter gets its picture. (With the hidden strips let through, 43 and 44 colour
// channels change; the off-screen picture may round a channel a level off here and there.)
class RendererGLHiddenEdges : public RendererGL, public ::testing::WithParamInterface<bool> {};

TEST_P(RendererGLHiddenEdges, an_edge_behind_a_nearer_shape_leaves_that_shape_alone) {
  fbtest::SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [
    {"id": "cam", "name": "Camera", "tag": "MainCamera", "position": [0, 0, -5], "components": [
      {"type": "Camera", "fieldOfView": 40, "backgroundColor": [0, 0, 1, 1]}]},
    {"id": "sun", "name": "Sun", "rotation": [30, 40, 0], "components": [
      {"type": "Light", "intensity": 1, "ambient": [0.3, 0.3, 0.3, 1], "fogStart": 50,
       "fogEnd": 100}]},
    {"id": "front", "name": "Front", "position": [0, 0, -1], "components": [
      {"type": "MeshRenderer", "shape": "Sphere", "size": [2.4, 2.4, 2.4],
       "color": [0.9, 0.9, 0.9, 1], "castShadows": false}]},
    {"id": "back", "name": "Back", "position": [0.3, 0.2, 2], "rotation": [0, 0, 17],
     "components": [{"type": "MeshRenderer", "shape": "Box", "size": [1.2, 1.2, 0.1],
       "color": [1, 0, 0, 1], "castShadows": false}]},
    {"id": "back2", "name": "Back 2", "position": [-0.4, -0.5, 1], "rotation": [0, 0, -29],
     "components": [{"type": "MeshRenderer", "shape": "Box", "size": [0.9, 0.9, 0.1],
       "color": [0, 1, 0, 1], "castShadows": false}]}]})"));
  fb::render::Renderer renderer;
  ASSERT_TRUE(StartPlain(renderer));
  renderer.shadows = false;
  renderer.readBackPicture = GetParam();
  auto picture = [&](bool smooth) {
    renderer.antiAliasing = smooth;
    glViewport(0, 0, kSize, kSize);
    renderer.Render(&ctx.scene(), fb::Camera::main(), kSize, kSize);
    return Picture();
  };
  const auto hard = picture(false), smooth = picture(true);
  ASSERT_GT(renderer.stats().edgeStrips, 0u);
  // The sphere covers the middle of the picture; the box's outline lies behind it there.
  int changed = 0, shaded = 0;
  for (int y = kSize / 4; y < 3 * kSize / 4; ++y)
    for (int x = kSize / 4; x < 3 * kSize / 4; ++x) {
      const size_t i = (static_cast<size_t>(y) * kSize + x) * 4;
      for (int c = 0; c < 3; ++c) changed += hard[i + c] != smooth[i + c] ? 1 : 0;
      shaded += hard[i] != hard[i + 4 * kSize] ? 1 : 0;
    }
  EXPECT_GT(shaded, kSize) << "the sphere's face is flat: a stray blend would not show";
  EXPECT_LE(changed, 3) << "the hidden boxes' outlines were blended into the sphere";
}

INSTANTIATE_TEST_SUITE_P(Pictures, RendererGLHiddenEdges, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "read_back" : "off_screen");
                         });

// The frame's work is handed to the GPU pass by pass (or left for its waits), and the caller's
// work given to do meanwhile runs once, while the shadow map is drawn. Neither changes the
// picture: a frame drawn after one with its post elsewhere comes out as the first frame of a
// fresh renderer does (no shadow, lines or clear left over from the frame before), the same
// every way, with the edge filter and the shadows on.
TEST_F(RendererGL, a_frame_shows_its_own_state_however_its_work_is_handed_to_the_gpu) {
  const std::string scene = R"({"objects": [
    {"id": "cam", "name": "Camera", "tag": "MainCamera", "position": [0, 8, -6], "rotation": [50, 0, 0],
     "components": [{"type": "Camera", "fieldOfView": 50, "backgroundColor": [0, 0, 1, 1]}]},
    {"id": "sun", "name": "Sun", "rotation": [40, -60, 0], "components": [
      {"type": "Light", "intensity": 1, "ambient": [0.2, 0.2, 0.2, 1], "fogStart": 50, "fogEnd": 100}]},
    {"id": "floor", "name": "Floor", "position": [0, -0.1, 0], "components": [
      {"type": "MeshRenderer", "shape": "Box", "color": [1, 1, 1, 1], "size": [30, 0.2, 30], "castShadows": false}]},
    {"id": "post", "name": "Post", "position": [POST_X, 1.5, 0], "rotation": [0, 30, 0], "components": [
      {"type": "MeshRenderer", "shape": "Box", "color": [1, 0, 0, 1], "size": [0.6, 3, 0.6]}]}]})";
  auto load = [&](fbtest::SceneTestContext& ctx, const char* x) {
    return ctx.LoadText(Filled(scene, {{"POST_X", x}}));
  };
  fb::Screen::SetSize(kSize, kSize);
  std::vector<unsigned char> first;
  for (bool handOff : {false, true})
    for (bool meanwhile : {false, true}) {
      SCOPED_TRACE(std::string(handOff ? "handed off" : "left for the waits") +
                   (meanwhile ? ", with work meanwhile" : ""));
      fb::render::Renderer fresh, reused;
      std::string error;
      ASSERT_TRUE(fresh.Init(error) && reused.Init(error)) << error;
      int ran = 0;
      auto render = [&](fb::render::Renderer& r, fbtest::SceneTestContext& ctx) {
        r.handOffPasses = handOff;
        if (meanwhile)
          r.Render(&ctx.scene(), fb::Camera::main(), kSize, kSize, [&] { ++ran; });
        else
          r.Render(&ctx.scene(), fb::Camera::main(), kSize, kSize);
        return Picture();
      };
      fbtest::SceneTestContext before, after;
      ASSERT_TRUE(load(before, "-2.5"));
      const auto moved = render(reused, before);
      ASSERT_TRUE(load(after, "2"));
      const auto second = render(reused, after);
      EXPECT_GT(reused.stats().edgeStrips, 0u);
      const auto alone = render(fresh, after);
      EXPECT_EQ(ran, meanwhile ? 3 : 0) << "the work given runs once a frame";
      EXPECT_NE(moved, second) << "the post did not move";
      EXPECT_TRUE(second == alone) << "the frame kept something of the one before";
      if (first.empty()) first = second;
      EXPECT_TRUE(second == first) << "the picture depends on how the work was handed over";
    }
}

// A round shape far away is drawn from a coarser mesh than the same shape close by, and the edge
// filter's lines follow the mesh drawn (fewer of them); the far one still shows where it stands.
// In the shadow map a small caster takes a coarser mesh than a large one in the same place.
const char* const kShapeNames[] = {"Box", "Capsule", "Cylinder", "Cone", "Sphere", "Plane"};

class RendererGLDetail : public RendererGL,
                         public ::testing::WithParamInterface<fb::MeshRenderer::Shape> {
 protected:
  static size_t Triangles(fb::MeshRenderer::Shape shape, int level) {
    return fb::render::BuildPrimitive(shape, fb::render::DetailSegments(shape, level))
               .indices.size() /
           3;
  }
};

TEST_P(RendererGLDetail, a_far_round_shape_draws_fewer_triangles_and_outline_lines) {
  const fb::MeshRenderer::Shape shape = GetParam();
  const std::string scene = std::string(R"({"objects": [
    {"id": "cam", "name": "Camera", "tag": "MainCamera", "position": [0, 0, 0], "rotation": [30, 0, 0],
     "components": [{"type": "Camera", "fieldOfView": 40, "farClip": 200,
       "backgroundColor": [0, 0, 1, 1]}]},
    {"id": "sun", "name": "Sun", "rotation": [50, 30, 0], "components": [
      {"type": "Light", "intensity": 1, "ambient": [0.3, 0.3, 0.3, 1], "fogStart": 150, "fogEnd": 200}]},
    {"id": "shape", "name": "Shape", "position": [0, -AT_Y, AT_Z], "components": [
      {"type": "MeshRenderer", "shape": ")") +
                            kShapeNames[static_cast<int>(shape)] +
                            R"(", "color": [1, 0, 0, 1], "size": [SIZE, SIZE, SIZE]}]}]})";
  fb::render::Renderer renderer;
  ASSERT_TRUE(StartPlain(renderer));
  renderer.antiAliasing = true;
  struct Result {
    size_t triangles, shadowTriangles, lines;
    Rgb centre;
  };
  // The shape `distance` away along the camera's view, `size` across.
  auto draw = [&](float distance, float size) {
    const std::string across = std::to_string(size);
    fbtest::SceneTestContext ctx;
    EXPECT_TRUE(ctx.LoadText(Filled(scene, {{"AT_Y", std::to_string(distance * 0.5f)},
                                            {"AT_Z", std::to_string(distance * std::sqrt(0.75f))},
                                            {"SIZE", across},
                                            {"SIZE", across},
                                            {"SIZE", across}})));
    renderer.Render(&ctx.scene(), fb::Camera::main(), kSize, kSize);
    const fb::render::RenderStats& s = renderer.stats();
    return Result{s.triangles, s.shadowTriangles, s.edgeStrips, Pixel(kSize / 2, kSize / 2)};
  };
  // 1 across: about 60 pixels wide at 3 units, 3 at 60.
  const Result near = draw(3.0f, 1.0f), far = draw(60.0f, 1.0f);
  EXPECT_EQ(near.triangles, Triangles(shape, 0));
  EXPECT_EQ(far.triangles, Triangles(shape, fb::render::kDetailLevels - 1));
  EXPECT_LT(far.lines, near.lines);
  EXPECT_GT(far.centre.r, 100) << "the far shape is not drawn where it stands";
  EXPECT_LT(far.centre.b, 100);
  // At 8 units, inside the shadow map (about 21 texels a unit): 2 across is finest there, 0.2
  // across coarsest.
  const Result large = draw(8.0f, 2.0f), small = draw(8.0f, 0.2f);
  EXPECT_EQ(large.shadowTriangles, Triangles(shape, 0));
  EXPECT_EQ(small.shadowTriangles, Triangles(shape, fb::render::kDetailLevels - 1));
}

std::string DetailName(const ::testing::TestParamInfo<fb::MeshRenderer::Shape>& info) {
  return kShapeNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Shapes, RendererGLDetail,
                         ::testing::Values(fb::MeshRenderer::Shape::Sphere,
                                           fb::MeshRenderer::Shape::Capsule,
                                           fb::MeshRenderer::Shape::Cylinder,
                                           fb::MeshRenderer::Shape::Cone),
                         DetailName);

// The edge filter reads the window back only under a rasterizer on the CPU; on a GPU a read back
// would stall every frame. Names as the drivers give GL_RENDERER.
struct DriverName {
  const char* name;
  bool cpu;
};
std::ostream& operator<<(std::ostream& os, const DriverName& d) { return os << d.name; }

class SoftwareRasterizer : public ::testing::TestWithParam<DriverName> {};

TEST_P(SoftwareRasterizer, is_told_from_the_driver_name) {
  EXPECT_EQ(fb::render::IsSoftwareRasterizer(GetParam().name), GetParam().cpu);
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, SoftwareRasterizer,
    ::testing::Values(DriverName{"llvmpipe (LLVM 15.0.6, 256 bits)", true},
                      DriverName{"softpipe", true}, DriverName{"Software Rasterizer", true},
                      DriverName{"Google SwiftShader", true},
                      DriverName{"zink (llvmpipe (LLVM 15.0.6, 256 bits))", true},
                      DriverName{"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
                      DriverName{"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)", false},
                      DriverName{"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
                      DriverName{"ANGLE (Apple, Apple M1, OpenGL 4.1)", false},
                      DriverName{"", false}));

}  // namespace

// Below full scale the scene is drawn smaller and stretched over the whole window: the same
// picture, softer (every way the edge filter finds its picture, with and without it), no border
// left undrawn; the test-only pixel cost changes nothing that shows.
struct ScaleCase {
  const char* name;
  float scale;
  bool antiAliasing, readBack;
  int pixelCost;
};

class RendererGLScale : public RendererGL, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(RendererGLScale, a_smaller_scene_fills_the_window_and_looks_the_same) {
  const ScaleCase& c = GetParam();
  fbtest::SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [
    {"id": "cam", "name": "Camera", "tag": "MainCamera", "position": [0, 8, -6], "rotation": [50, 0, 0],
     "components": [{"type": "Camera", "fieldOfView": 50, "backgroundColor": [0, 0, 1, 1]},
                    {"type": "LightShafts", "mode": "Linear", "blend": "Additive",
                     "startColor": [1, 1, 0.8, 0.3], "endColor": [1, 1, 0.8, 0]}]},
    {"id": "sun", "name": "Sun", "rotation": [40, -60, 0], "components": [
      {"type": "Light", "intensity": 1, "ambient": [0.2, 0.2, 0.2, 1], "fogStart": 50, "fogEnd": 100}]},
    {"id": "floor", "name": "Floor", "position": [0, -0.1, 0], "components": [
      {"type": "MeshRenderer", "shape": "Box", "color": [1, 1, 1, 1], "size": [12, 0.2, 12], "castShadows": false}]},
    {"id": "post", "name": "Post", "position": [0, 1.5, 0], "rotation": [0, 30, 0], "components": [
      {"type": "MeshRenderer", "shape": "Box", "color": [1, 0, 0, 1], "size": [1.2, 3, 1.2]}]}]})"));
  fb::Screen::SetSize(kSize, kSize);
  auto picture = [] {
    std::vector<unsigned char> px(static_cast<size_t>(kSize) * kSize * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  };
  auto draw = [&](float scale, int cost) {
    fb::render::Renderer r;
    std::string error;
    EXPECT_TRUE(r.Init(error)) << error;
    r.antiAliasing = c.antiAliasing;
    r.readBackPicture = c.readBack;
    r.renderScale = scale;
    r.pixelCost = cost;
    // Grey first: a part of the window the stretched picture misses would keep it.
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    r.Render(&ctx.scene(), fb::Camera::main(), kSize, kSize);
    EXPECT_EQ(r.stats().sceneWidth, static_cast<int>(std::lround(kSize * scale)));
    EXPECT_EQ(r.stats().sceneHeight, static_cast<int>(std::lround(kSize * scale)));
    return picture();
  };
  const auto full = draw(1.0f, 0);
  const auto scaled = draw(c.scale, c.pixelCost);
  double difference = 0;
  int grey = 0;
  for (size_t i = 0; i < full.size(); i += 4) {
    for (size_t k = 0; k < 3; ++k) difference += std::abs(full[i + k] - scaled[i + k]);
    if (std::abs(scaled[i] - 128) < 3 && std::abs(scaled[i + 1] - 128) < 3 &&
        std::abs(scaled[i + 2] - 128) < 3)
      ++grey;
  }
  difference /= static_cast<double>(full.size() / 4 * 3);
  EXPECT_LT(difference, c.scale == 1.0f ? 0.01 : 6.0) << "mean difference per channel";
  EXPECT_LT(grey, 8) << "pixels the scene did not reach";
  // Corners and the post's middle: as at full scale.
  for (auto [x, y] : {std::pair{2, 2},
                      {kSize - 3, 2},
                      {2, kSize - 3},
                      {kSize - 3, kSize - 3},
                      {kSize / 2, kSize / 2}}) {
    const size_t i = (static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4;
    for (size_t k = 0; k < 3; ++k)
      EXPECT_NEAR(scaled[i + k], full[i + k], 24) << "at " << x << ", " << y;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scales, RendererGLScale,
    ::testing::Values(ScaleCase{"half_plain", 0.5f, false, false, 0},
                      ScaleCase{"half_smoothed_off_screen", 0.5f, true, false, 0},
                      ScaleCase{"half_smoothed_read_back", 0.5f, true, true, 0},
                      ScaleCase{"three_quarters_smoothed", 0.75f, true, false, 0},
                      ScaleCase{"full_with_a_pixel_cost", 1.0f, true, true, 8},
                      ScaleCase{"half_with_a_pixel_cost", 0.5f, false, false, 8}),
    fbtest::ParamName());

/*
 * Checks how a Camera turns world points into viewport and pixel coordinates, and which camera
 * Camera::main() picks. The projection cases pose one camera, project one point and compare it
 * with values worked out here from the tangent of half the field of view, not taken from the
 * camera's own matrices. The selection tests load or unload a scene, change its objects and ask
 * for the main camera again after each change. Screen size is global state that the expected
 * values depend on.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "engine/camera/Camera.h"
#include "engine/math/Math.h"
#include "tests/support/SceneTestContext.h"

using fb::Camera;
using fb::Screen;

namespace {

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override { Screen::SetSize(1280, 720); }
  // Some tests resize the global screen, so the size is put back for whatever runs next in the
  // same process.
  void TearDown() override { Screen::SetSize(1280, 720); }
  Camera* Make(const glm::vec3& pos, const glm::vec3& euler) {
    fb::GameObject* go = ctx.Empty().CreateGameObject("Cam");
    go->transform().SetPosition(pos);
    go->transform().SetEulerAngles(euler);
    return go->AddComponent<Camera>();
  }
  fbtest::SceneTestContext ctx;
};

// Viewport x of a point at lateral offset `x` and depth `z` for the default 60 degree camera
// on a 16:9 screen.
float ExpectedX(float x, float z) {
  // Half of the 60 degree vertical field of view. At depth z the view reaches z * tanHalf up and
  // that times the aspect sideways: x = 1, z = 10 gives 1 / 10.26 of the half width, so about
  // 0.549.
  float tanHalf = std::tan(glm::radians(30.0f));
  return 0.5f + 0.5f * x / (z * tanHalf * (1280.0f / 720.0f));
}
// No aspect here, because the field of view is measured vertically: y = 2 at z = 10 gives about
// 0.673.
float ExpectedY(float y, float z) { return 0.5f + 0.5f * y / (z * std::tan(glm::radians(30.0f))); }

// The z of `viewport` is the distance along the view direction in world units, not a 0 to 1 depth.
struct ProjectionCase {
  const char* what;
  glm::vec3 camPos, camEuler, world, viewport;
};
class CameraProjection : public CameraTest, public ::testing::WithParamInterface<ProjectionCase> {};

}  // namespace

TEST_P(CameraProjection, world_to_viewport) {
  const ProjectionCase& c = GetParam();
  Camera* cam = Make(c.camPos, c.camEuler);
  glm::vec3 v = cam->WorldToViewportPoint(c.world);
  EXPECT_NEAR(v.x, c.viewport.x, 1e-4f) << c.what;
  EXPECT_NEAR(v.y, c.viewport.y, 1e-4f) << c.what;
  EXPECT_NEAR(v.z, c.viewport.z, 1e-4f) << c.what;
}

// Behind the camera the divide by a negative depth flips the offset: x = 1 at z = -5 lands at
// about 0.403, the mirror of 0.597 at z = 5.
INSTANTIATE_TEST_SUITE_P(
    KnownPoints, CameraProjection,
    ::testing::Values(
        ProjectionCase{"straight ahead lands at the centre",
                       {0, 0, 0},
                       {0, 0, 0},
                       {0, 0, 10},
                       {0.5f, 0.5f, 10}},
        ProjectionCase{
            "+x is on the right", {0, 0, 0}, {0, 0, 0}, {1, 0, 10}, {ExpectedX(1, 10), 0.5f, 10}},
        ProjectionCase{"+y is up", {0, 0, 0}, {0, 0, 0}, {0, 2, 10}, {0.5f, ExpectedY(2, 10), 10}},
        ProjectionCase{"top edge of the field of view",
                       {0, 0, 0},
                       {0, 0, 0},
                       {0, 10 * std::tan(glm::radians(30.0f)), 10},
                       {0.5f, 1.0f, 10}},
        ProjectionCase{"behind the camera: negative depth, mirrored",
                       {0, 0, 0},
                       {0, 0, 0},
                       {1, 0, -5},
                       {1.0f - ExpectedX(1, 5), 0.5f, -5}},
        ProjectionCase{
            "camera position is subtracted", {3, 1, -2}, {0, 0, 0}, {3, 1, 8}, {0.5f, 0.5f, 10}},
        ProjectionCase{"turned +90 about y looks along +x",
                       {0, 0, 0},
                       {0, 90, 0},
                       {10, 0, 0},
                       {0.5f, 0.5f, 10}},
        ProjectionCase{"turned +90: world -z is on its right",
                       {0, 0, 0},
                       {0, 90, 0},
                       {10, 0, -1},
                       {ExpectedX(1, 10), 0.5f, 10}},
        ProjectionCase{"pitched down 90 sees the ground below",
                       {0, 10, 0},
                       {90, 0, 0},
                       {0, 0, 0},
                       {0.5f, 0.5f, 10}}));

TEST_F(CameraTest, screen_points_are_pixels_of_the_current_screen) {
  Camera* cam = Make({0, 0, 0}, {0, 0, 0});
  glm::vec3 p = cam->WorldToScreenPoint({1, 0, 10});
  EXPECT_NEAR(p.x, ExpectedX(1, 10) * 1280.0f, 1e-2f);
  EXPECT_NEAR(p.y, 360.0f, 1e-2f);
  EXPECT_NEAR(p.z, 10.0f, 1e-4f);

  Screen::SetSize(1920, 1080);  // same aspect: same viewport point, larger pixels
  p = cam->WorldToScreenPoint({1, 0, 10});
  EXPECT_NEAR(p.x, ExpectedX(1, 10) * 1920.0f, 1e-2f);
  EXPECT_FLOAT_EQ(cam->aspect(), 1920.0f / 1080.0f);

  // The way back needs the depth kept in p.z, and the same screen size that produced p.
  glm::vec3 back = cam->ScreenToWorldPoint(p);
  EXPECT_NEAR(back.x, 1.0f, 1e-4f);
  EXPECT_NEAR(back.z, 10.0f, 1e-4f);
}

TEST_F(CameraTest, screen_size_defaults_to_720p_and_refuses_zero) {
  EXPECT_EQ(Screen::width(), 1280);
  EXPECT_EQ(Screen::height(), 720);
  // Zero and negative sizes both become 1, which keeps width over height from dividing by zero.
  Screen::SetSize(0, -5);
  EXPECT_EQ(Screen::width(), 1);
  EXPECT_EQ(Screen::height(), 1);
}

TEST_F(CameraTest, main_is_the_first_enabled_camera_on_an_active_tagged_object) {
  // Plain, Off and Hidden each miss one condition: the tag, the enabled flag, the active flag.
  // First and Second both qualify, so scene order decides.
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [
    {"id": "plain", "name": "Plain", "components": [{"type": "Camera"}]},
    {"id": "off", "name": "Off", "tag": "MainCamera", "components": [{"type": "Camera", "enabled": false}]},
    {"id": "hidden", "name": "Hidden", "tag": "MainCamera", "active": false, "components": [{"type": "Camera"}]},
    {"id": "first", "name": "First", "tag": "MainCamera", "components": [{"type": "Camera", "fieldOfView": 40}]},
    {"id": "second", "name": "Second", "tag": "MainCamera", "components": [{"type": "Camera"}]}
  ]})"));
  ASSERT_NE(Camera::main(), nullptr);
  EXPECT_EQ(Camera::main()->gameObject()->name(), "First");
  EXPECT_FLOAT_EQ(Camera::main()->fieldOfView, 40.0f);

  ctx.Find("First")->SetActive(false);
  EXPECT_EQ(Camera::main()->gameObject()->name(), "Second");
  // Off stands before Second in the scene, so it takes over as soon as it is enabled.
  ctx.Find("Off")->GetComponent<Camera>()->SetEnabled(true);
  EXPECT_EQ(Camera::main()->gameObject()->name(), "Off");

  fb::Destroy(ctx.Find("Off"));
  fb::Destroy(ctx.Find("Second"));
  // Destroy takes effect at the end of a frame, so one must run before the lookup. First is still
  // inactive from above.
  ctx.Step(1);
  EXPECT_EQ(Camera::main(), nullptr) << "destroyed cameras and untagged ones never qualify";
}

TEST_F(CameraTest, no_scene_no_main_camera) {
  fb::SceneManager::Unload();
  EXPECT_EQ(Camera::main(), nullptr);
}

#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/camera/Camera.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/ui/Button.h"
#include "engine/ui/HorizontalLayout.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/visual/MeshRenderer.h"
#include "tests/support/SceneTestContext.h"

// Scene files reach every service field by its registered name, enumerations by their names.
TEST(ServiceTypes, scene_files_set_service_fields_by_name) {
  fbtest::SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [
    {"id": "gate", "name": "Gate", "components": [
       {"type": "Animator", "model": "Gate", "speed": 0.5},
       {"type": "MeshRenderer", "shape": "Capsule", "color": "#ff000080", "size": [1, 2, 1], "offset": [0, 1, 0],
        "castShadows": false},
       {"type": "ParticleSystem", "lifetime": 3, "maxParticles": 8, "fade": false}]},
    {"id": "sun", "name": "Sun", "components": [{"type": "Light", "intensity": 0.7, "fogEnd": 90}]},
    {"id": "cam", "name": "Cam", "tag": "MainCamera", "components": [{"type": "Camera", "fieldOfView": 50, "depth": 2}]},
    {"id": "ui", "name": "UI", "components": [{"type": "Canvas", "matchWidthOrHeight": 1}, {"type": "RectTransform"}],
     "children": [
       {"id": "ring", "name": "Ring", "components": [
          {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0], "rotation": 90,
           "scale": [-1, 1]},
          {"type": "Image", "sprite": "ring", "fillMethod": "Radial", "fillAmount": 0.25, "followTarget": "@gate",
           "worldOffset": [0, 2, 0]},
          {"type": "Text", "text": "Stage: Generation", "alignment": "Left", "fontSize": 24},
          {"type": "Button", "interactable": false},
          {"type": "HorizontalLayout", "childAlignment": "Right", "includeInactive": false}]}]}
  ]})"));
  auto* anim = ctx.Get<fb::Animator>("Gate");
  EXPECT_EQ(anim->model, fb::Animator::Model::Gate);
  EXPECT_FLOAT_EQ(anim->speed(), 0.5f);
  auto* mesh = ctx.Get<fb::MeshRenderer>("Gate");
  EXPECT_EQ(mesh->shape, fb::MeshRenderer::Shape::Capsule);
  EXPECT_NEAR(mesh->color.w, 128.0f / 255.0f, 1e-4f);
  EXPECT_FALSE(mesh->castShadows);
  EXPECT_EQ(ctx.Get<fb::ParticleSystem>("Gate")->maxParticles, 8);
  EXPECT_FLOAT_EQ(ctx.Get<fb::Light>("Sun")->fogEnd, 90.0f);
  EXPECT_EQ(ctx.Get<fb::Camera>("Cam")->depth, 2);
  auto* rt = ctx.Get<fb::RectTransform>("Ring");
  EXPECT_EQ(rt->anchorMax, glm::vec2(1, 0));
  EXPECT_FLOAT_EQ(rt->rotation, 90.0f);
  auto* img = ctx.Get<fb::Image>("Ring");
  EXPECT_EQ(img->fillMethod, fb::Image::FillMethod::Radial);
  EXPECT_TRUE(img->followTarget == ctx.Find("Gate"));
  EXPECT_EQ(ctx.Get<fb::Text>("Ring")->alignment, fb::Text::Alignment::Left);
  EXPECT_FALSE(ctx.Get<fb::Button>("Ring")->interactable);
  EXPECT_EQ(ctx.Get<fb::HorizontalLayout>("Ring")->childAlignment,
            fb::HorizontalLayout::Alignment::Right);
}

TEST(ServiceTypes, image_fill_is_clamped_only_when_drawn) {
  fbtest::SceneTestContext ctx;
  auto* img = ctx.Empty().CreateGameObject("Ring")->AddComponent<fb::Image>();
  struct Row {
    float written, drawn;
  };
  for (Row r :
       {Row{-0.5f, 0.0f}, Row{0.0f, 0.0f}, Row{0.2f, 0.2f}, Row{1.0f, 1.0f}, Row{1.4f, 1.0f}}) {
    img->fillAmount = r.written;
    EXPECT_FLOAT_EQ(img->fillAmount, r.written) << "stored as written";
    EXPECT_FLOAT_EQ(img->drawnFill(), r.drawn) << "written " << r.written;
  }
}

TEST(ServiceTypes, a_world_following_image_sits_on_its_targets_screen_point) {
  fb::Screen::SetSize(1280, 720);
  fbtest::SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [
    {"id": "cam", "name": "Cam", "tag": "MainCamera", "components": [{"type": "Camera"}]},
    {"id": "gen", "name": "Generator", "position": [0, 0, 10]},
    {"id": "behind", "name": "Behind", "position": [0, 0, -10]},
    {"id": "ring", "name": "Ring", "components": [{"type": "Image", "followTarget": "@gen"}]}
  ]})"));
  auto* img = ctx.Get<fb::Image>("Ring");
  glm::vec2 px;
  ASSERT_TRUE(img->FollowScreenPoint(px));
  EXPECT_NEAR(px.x, 640.0f, 1e-2f);
  EXPECT_NEAR(px.y, 360.0f, 1e-2f);
  img->followTarget = ctx.Find("Behind");
  EXPECT_FALSE(img->FollowScreenPoint(px)) << "not drawn behind the camera";
}

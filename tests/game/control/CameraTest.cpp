/*
 * Checks three scene components that react to other objects: a camera trailing a target, a
 * spectator stepping through a roster, and a sign turning to the main camera. The tests build a
 * small scene in code, set public fields, advance it with Step and read back positions, rotations
 * or the index. Follow and spectator tests share rigs, while the sign tests build their scene in
 * place because they turn drawing on at different moments.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/camera/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/math/Math.h"
#include "game/control/Billboard.h"
#include "game/control/CameraFollow.h"
#include "game/control/Observer.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "tests/support/ParamName.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fb::GameObject;

// The tolerance applies to the distance between the points, so it covers all three axes together;
// the message adds the actual point.
void ExpectNear(const glm::vec3& a, const glm::vec3& b) {
  EXPECT_NEAR(glm::distance(a, b), 0.0f, 1e-4f) << "(" << a.x << ", " << a.y << ", " << a.z << ")";
}

// Target (1, 2, 3) plus offset (0, 5, -4) gives the goal (1, 7, -1), which differs from the
// camera's start on every axis, so any axis that follows shows. The target is created but not
// handed to the component, so a test can check the idle case first.
struct FollowRig {
  explicit FollowRig(float dt = 0.1f) : ctx(dt) {
    fb::Scene& scene = ctx.Empty();
    target = scene.CreateGameObject("Target");
    target->transform().SetPosition({1, 2, 3});
    GameObject* cam = scene.CreateGameObject("Camera");
    cam->transform().SetPosition({0, 10, -10});
    follow = cam->AddComponent<fb::CameraFollow>();
    follow->offset = {0, 5, -4};
    follow->rotation = {60, 0, 0};
  }
  glm::vec3 CameraPos() const { return follow->transform().position(); }
  fbtest::SceneTestContext ctx;
  GameObject* target = nullptr;
  fb::CameraFollow* follow = nullptr;
};

// Which axes follow, from the switches; x always does.
struct FollowRow {
  const char* name;
  bool updateY, updateZ;
  glm::vec3 expected;
};

class CameraFollowAxes : public ::testing::TestWithParam<FollowRow> {};

TEST_P(CameraFollowAxes, jumps_to_the_followed_axes) {
  const FollowRow& row = GetParam();
  FollowRig rig;
  rig.follow->updateY = row.updateY;
  rig.follow->updateZ = row.updateZ;
  rig.follow->target = rig.target;
  rig.ctx.Step(2);
  ExpectNear(rig.CameraPos(), row.expected);
  const glm::quat expected = fb::math::Euler(60, 0, 0);
  // A quaternion and its negative describe the same rotation, so the absolute dot product is
  // compared with 1.
  EXPECT_NEAR(std::abs(glm::dot(rig.follow->transform().rotation(), expected)), 1.0f, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Switches, CameraFollowAxes,
                         ::testing::Values(FollowRow{"Defaults", true, false, {1, 7, -10}},
                                           FollowRow{"AllAxes", true, true, {1, 7, -1}},
                                           FollowRow{"OnlyX", false, false, {1, 10, -10}}),
                         fbtest::ParamName());

TEST(CameraFollow, registers_and_stays_put_without_target) {
  FollowRig rig;
  // Read before any Step, so the static instance has to be set by the time the component is added.
  EXPECT_TRUE(fb::CameraFollow::instance == rig.follow);
  rig.ctx.Step(3);
  ExpectNear(rig.CameraPos(), {0, 10, -10});
  rig.follow->SetTarget(rig.target);
  EXPECT_TRUE(rig.follow->target == rig.target);
}

// Smoothing: t = frame time x lerpSpeed, clamped to 1.
struct LerpRow {
  const char* name;
  float dt;
  float share;  // of the way covered in one step
};

class CameraFollowLerp : public ::testing::TestWithParam<LerpRow> {};

TEST_P(CameraFollowLerp, covers_share_of_the_way) {
  const LerpRow& row = GetParam();
  FollowRig rig(row.dt);
  rig.follow->lerpOn = true;
  rig.follow->target = rig.target;
  rig.ctx.Step(1);
  const glm::vec3 start(0, 10, -10), desired(1, 7, -10);
  ExpectNear(rig.CameraPos(), start + (desired - start) * row.share);
}

// The shares imply a default lerpSpeed of 10: 0.05 x 10 = 0.5 puts the camera at (0.5, 8.5, -10),
// and 0.25 x 10 = 2.5 would overshoot the goal without the clamp.
INSTANTIATE_TEST_SUITE_P(Rates, CameraFollowLerp,
                         ::testing::Values(LerpRow{"Partial", 0.05f, 0.5f},
                                           LerpRow{"Exactly1", 0.1f, 1.0f},
                                           LerpRow{"Beyond1", 0.25f, 1.0f}),
                         fbtest::ParamName());

// The target moves between two steps and the camera must be there after the very next one; working
// from last frame's position would leave x at 1.
TEST(CameraFollow, sees_the_target_moved_this_frame) {
  FollowRig rig;
  rig.follow->target = rig.target;
  rig.ctx.Step(1);
  rig.target->transform().SetPosition({4, 2, 3});
  rig.ctx.Step(1);
  EXPECT_NEAR(rig.CameraPos().x, 4.0f, 1e-5f);
}

// A spectator over a three-kid roster, the middle one absent.
struct ObserverRig {
  // All kids exist after construction, at x = 0, 10, 20 and so on; a test that wants one absent
  // destroys it itself.
  explicit ObserverRig(int kidCount = 3) {
    fb::Scene& scene = ctx.Empty();
    gc = scene.CreateGameObject("Game")->AddComponent<fb::GameController>();
    for (int i = 0; i < kidCount; ++i) {
      GameObject* go = scene.CreateGameObject("Kid" + std::to_string(i));
      go->transform().SetPosition({static_cast<float>(i) * 10, 0, 0});
      gc->kids.push_back(go->AddComponent<fb::Character>());
    }
    GameObject* view = scene.CreateGameObject("Spectator");
    cam = view->AddComponent<fb::Camera>();
    cam->SetEnabled(false);
    observer = view->AddComponent<fb::Observer>();
    observer->cam = cam;
  }
  fbtest::SceneTestContext ctx;
  fb::GameController* gc = nullptr;
  fb::Camera* cam = nullptr;
  fb::Observer* observer = nullptr;
};

TEST(Observer, next_walks_the_ring_and_skips_absent_kids) {
  ObserverRig rig;
  fb::Destroy(rig.gc->kids[1]->gameObject());
  // The roster keeps three entries after this step. Only the object behind the middle one is gone,
  // so index 1 is still a stop on the ring.
  rig.ctx.Step(1);
  rig.observer->Next();
  EXPECT_EQ(rig.observer->ind, 0);
  EXPECT_TRUE(rig.cam->enabled());
  EXPECT_TRUE(rig.observer->target == rig.gc->kids[0]->gameObject());
  rig.observer->Next();  // absent: index moves, target and camera stay
  EXPECT_EQ(rig.observer->ind, 1);
  EXPECT_TRUE(rig.observer->target == rig.gc->kids[0]->gameObject());
  rig.observer->Next();
  EXPECT_EQ(rig.observer->ind, 2);
  EXPECT_TRUE(rig.observer->target == rig.gc->kids[2]->gameObject());
  rig.ctx.Step(1);
  ExpectNear(rig.observer->transform().position(), {20, 5, 0});
  rig.observer->Next();
  EXPECT_EQ(rig.observer->ind, -1);
  EXPECT_FALSE(rig.cam->enabled());
  rig.ctx.Step(1);
  // Keeps hovering over the last kid.
  ExpectNear(rig.observer->transform().position(), {20, 5, 0});
}

// Walks the ring backwards, -1, 2, 1, 0, -1, passing the same off position between first and last
// kid as Next does.
TEST(Observer, prev_from_none_takes_the_last_kid) {
  ObserverRig rig;
  rig.observer->Prev();
  EXPECT_EQ(rig.observer->ind, 2);
  EXPECT_TRUE(rig.cam->enabled());
  rig.observer->Prev();
  rig.observer->Prev();
  EXPECT_EQ(rig.observer->ind, 0);
  rig.observer->Prev();
  EXPECT_EQ(rig.observer->ind, -1);
  EXPECT_FALSE(rig.cam->enabled());
}

// The camera is switched on by hand before each call, so finding it off afterwards shows that the
// call did it. With no last kid to wrap to, Prev stays at -1 too.
TEST(Observer, empty_roster_switches_the_view_off) {
  ObserverRig rig(0);
  rig.cam->SetEnabled(true);
  rig.observer->Next();
  EXPECT_EQ(rig.observer->ind, -1);
  EXPECT_FALSE(rig.cam->enabled());
  rig.cam->SetEnabled(true);
  rig.observer->Prev();
  EXPECT_EQ(rig.observer->ind, -1);
  EXPECT_FALSE(rig.cam->enabled());
}

TEST(Observer, caught_kid_can_be_watched) {
  ObserverRig rig;
  rig.gc->kids[0]->SetIsDead(true);
  rig.observer->Next();
  EXPECT_TRUE(rig.observer->target == rig.gc->kids[0]->gameObject());
}

TEST(Billboard, faces_the_main_camera_in_drawn_frames) {
  fbtest::SceneTestContext ctx;
  fb::Scene& scene = ctx.Empty();
  GameObject* camObj = scene.CreateGameObject("Main");
  camObj->SetTag("MainCamera");
  camObj->transform().SetPosition({0, 0, 10});
  camObj->AddComponent<fb::Camera>();
  GameObject* sign = scene.CreateGameObject("Sign");
  sign->transform().SetPosition({10, 0, 10});
  sign->transform().SetEulerAngles({0, 30, 0});
  sign->AddComponent<fb::Billboard>();
  ctx.Step(2);  // headless: nobody sees the sign, it stays as it was
  EXPECT_NEAR(fb::math::HeadingDegrees(sign->transform().rotation()), 30.0f, 1e-3f);
  ctx.SetDrawn(true);
  ctx.Step(1);
  ExpectNear(sign->transform().forward(), {-1, 0, 0});
}

// With sign and camera at one point the direction between them has zero length and gives no
// facing, so the old 30 degrees must survive.
TEST(Billboard, camera_on_the_sign_keeps_its_facing) {
  fbtest::SceneTestContext ctx;
  ctx.SetDrawn(true);
  fb::Scene& scene = ctx.Empty();
  GameObject* camObj = scene.CreateGameObject("Main");
  camObj->SetTag("MainCamera");
  camObj->transform().SetPosition({10, 0, 10});
  camObj->AddComponent<fb::Camera>();
  GameObject* sign = scene.CreateGameObject("Sign");
  sign->transform().SetPosition({10, 0, 10});
  sign->transform().SetEulerAngles({0, 30, 0});
  sign->AddComponent<fb::Billboard>();
  ctx.Step(2);
  EXPECT_NEAR(fb::math::HeadingDegrees(sign->transform().rotation()), 30.0f, 1e-3f);
  // Once the camera moves off, the sign turns to it again.
  camObj->transform().SetPosition({10, 0, 0});
  ctx.Step(1);
  ExpectNear(sign->transform().forward(), {0, 0, -1});
}

// Drawing is on, so the missing camera is the only reason left for the sign to stay put.
TEST(Billboard, without_main_camera_does_nothing) {
  fbtest::SceneTestContext ctx;
  ctx.SetDrawn(true);
  fb::Scene& scene = ctx.Empty();
  GameObject* sign = scene.CreateGameObject("Sign");
  sign->transform().SetEulerAngles({0, 30, 0});
  auto* billboard = sign->AddComponent<fb::Billboard>();
  ctx.Step(2);
  EXPECT_FALSE(billboard->cam);
  EXPECT_NEAR(fb::math::HeadingDegrees(sign->transform().rotation()), 30.0f, 1e-3f);
}

}  // namespace

// What the renderer reads from a scene: world matrices of the primitive shapes, the figures
// posed from their Animator, gates sinking as they open, fading ground marks, the sun.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/render/SceneDraw.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fb::Animator;
using fb::render::Collect;
using fb::render::DrawList;
using fb::render::MeshInstance;

// Loads one small JSON scene, runs Collect over it and checks the instances that land in the
// DrawList. The list keeps opaque, figureParts and translucent apart, each indexed by shape, so a
// test can tell scenery from figure parts and see-through pieces. A DrawList is a snapshot: tests
// that advance an Animator or age particles collect again to see the effect. Instances are found
// by position, which ties the checks to the coordinates in the scene text.
constexpr size_t kBox = static_cast<size_t>(fb::MeshRenderer::Shape::Box);
constexpr size_t kCapsule = static_cast<size_t>(fb::MeshRenderer::Shape::Capsule);
constexpr size_t kCylinder = static_cast<size_t>(fb::MeshRenderer::Shape::Cylinder);
constexpr size_t kCone = static_cast<size_t>(fb::MeshRenderer::Shape::Cone);
constexpr size_t kSphere = static_cast<size_t>(fb::MeshRenderer::Shape::Sphere);

// glm matrices are column-major, so column 3 holds the translation, where the mesh's local origin
// lands.
glm::vec3 Centre(const MeshInstance& i) { return glm::vec3(i.model[3]); }
glm::vec3 Apply(const MeshInstance& i, const glm::vec3& local) {
  return glm::vec3(i.model * glm::vec4(local, 1.0f));
}

void ExpectNear(const glm::vec3& a, const glm::vec3& b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// The ground is 0.2 high and centred at -0.1, so its top is y = 0, and the gate's offset of 0.9 is
// half its height, so it stands on that plane. Moving an object can break the position thresholds
// in the tests below.
const char* kScene = R"({"objects": [
  {"id": "parent", "name": "Parent", "position": [10, 0, 0], "rotation": [0, 90, 0], "scale": [2, 2, 2],
   "children": [{"id": "box", "name": "Box", "position": [0, 0, 2], "rotation": [0, 0, 30], "components": [
     {"type": "MeshRenderer", "shape": "Box", "size": [2, 1, 1], "offset": [0, 0.5, 0]}]}]},
  {"id": "ground", "name": "Ground", "position": [0, -0.1, 0], "components": [
     {"type": "MeshRenderer", "shape": "Box", "size": [40, 0.2, 40]}]},
  {"id": "hidden", "name": "Hidden", "active": false, "components": [{"type": "MeshRenderer"}]},
  {"id": "glass", "name": "Glass", "position": [0, 5, 0], "components": [
     {"type": "MeshRenderer", "shape": "Sphere", "color": [1, 1, 1, 0.5]}]},
  {"id": "kid", "name": "Kid", "position": [-5, 0, 0], "components": [
     {"type": "Animator", "model": "Character"},
     {"type": "MeshRenderer", "shape": "Capsule", "size": [0.6, 1.6, 0.6], "offset": [0, 0.8, 0]}],
   "children": [{"id": "hat", "name": "Hat", "components": [
     {"type": "MeshRenderer", "shape": "Cone", "size": [0.5, 0.5, 0.5], "offset": [0, 1.85, 0]}]}]},
  {"id": "gate", "name": "Gate", "position": [0, 0, 20], "components": [
     {"type": "Animator", "model": "Gate"},
     {"type": "MeshRenderer", "shape": "Box", "size": [2.4, 1.8, 0.15], "offset": [0, 0.9, 0]}]},
  {"id": "traces", "name": "Traces", "components": [
     {"type": "ParticleSystem", "lifetime": 2, "size": 0.1, "color": [0.2, 0.1, 0.1, 0.8]}]},
  {"id": "sun", "name": "Sun", "rotation": [90, 0, 0], "components": [
     {"type": "Light", "intensity": 0.5, "color": [1, 1, 1, 1], "fogStart": 5, "fogEnd": 9}]}
]})";

class SceneDraw : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ctx.LoadText(kScene)); }
  DrawList Collected() {
    DrawList list;
    Collect(ctx.scene(), list);
    return list;
  }
  // The figure's parts and the hat are the only capsules, cones and spheres near the kid.
  static std::vector<MeshInstance> Near(const std::vector<MeshInstance>& v, glm::vec3 p, float r) {
    // Distance is measured in the ground plane and height is ignored: the hat at y = 1.85 counts
    // as near the kid's feet, while the glass sphere at (0, 5, 0) is 5 units away.
    std::vector<MeshInstance> out;
    for (const MeshInstance& i : v)
      if (glm::distance(glm::vec2(Centre(i).x, Centre(i).z), glm::vec2(p.x, p.z)) < r)
        out.push_back(i);
    return out;
  }
  fbtest::SceneTestContext ctx;
};

TEST_F(SceneDraw, a_shape_lands_where_its_transform_chain_puts_it) {
  DrawList list = Collected();
  fb::GameObject* box = ctx.Find("Box");
  ASSERT_NE(box, nullptr);
  const auto& boxes = list.opaque[kBox];
  // The parent turns +z to +x and doubles it, so the child's (0, 0, 2) lands at about x = 14. The
  // ground and the gate are boxes at x = 0, so x > 5 singles this one out.
  auto it = std::find_if(boxes.begin(), boxes.end(),
                         [](const MeshInstance& i) { return Centre(i).x > 5; });
  ASSERT_NE(it, boxes.end());
  // Corners of the unit box map to the renderer's corners (offset ± size / 2) in the object's
  // frame.
  for (glm::vec3 corner : {glm::vec3(0.5f, 0.5f, 0.5f), glm::vec3(-0.5f, -0.5f, 0.5f),
                           glm::vec3(0.5f, -0.5f, -0.5f)}) {
    // The first corner gives (0, 0.5, 0) + (1, 0.5, 0.5) = (1, 1, 0.5). Transform itself supplies
    // the expected world point, so the renderer's matrix is held against the engine's own chain.
    glm::vec3 local = glm::vec3(0, 0.5f, 0) + corner * glm::vec3(2, 1, 1);
    ExpectNear(Apply(*it, corner), box->transform().TransformPoint(local));
  }
}

TEST_F(SceneDraw, inactive_objects_are_skipped_and_see_through_colours_are_drawn_last) {
  DrawList list = Collected();
  // Box, ground, gate, figure (one renderer), hat, glass; the hidden object is not drawn.
  EXPECT_EQ(list.renderers, 6u);
  ASSERT_EQ(list.translucent[kSphere].size(), 1u);
  ExpectNear(Centre(list.translucent[kSphere][0]), {0, 5, 0});
  for (const MeshInstance& i : list.opaque[kSphere])
    EXPECT_GT(glm::distance(Centre(i), glm::vec3(0, 5, 0)), 1.0f);
}

// The ground comes first in the scene but is drawn last of its batch, after the walls in front
// of it have filled the depth buffer.
TEST_F(SceneDraw, broad_shapes_come_last_in_their_batch) {
  DrawList list = Collected();
  const auto& boxes = list.opaque[kBox];
  // These are the box, the gate and the ground; the gate stays in the opaque batch although it has
  // an Animator.
  ASSERT_EQ(boxes.size(), 3u);
  // Column 0 is the image of the unit x axis, so its length is the drawn width: 40 for the ground,
  // 2.4 for the gate, 2 * 2 = 4 for the box under its doubled parent.
  EXPECT_NEAR(glm::length(glm::vec3(boxes.back().model[0])), 40.0f, 1e-3f)
      << "the ground is not last";
}

TEST_F(SceneDraw, a_character_is_drawn_as_a_figure_in_place_of_its_body_capsule) {
  DrawList list = Collected();
  EXPECT_EQ(list.figures, 1u);
  const glm::vec3 kid(-5, 0, 0);
  EXPECT_TRUE(Near(list.opaque[kCapsule], kid, 1.0f).empty())
      << "figures are drawn after the scenery";
  std::vector<MeshInstance> capsules = Near(list.figureParts[kCapsule], kid, 1.0f);
  // Two legs, the torso and two arms; none is the 1.6-unit body itself.
  EXPECT_EQ(capsules.size(), 5u);
  for (const MeshInstance& c : capsules)
    EXPECT_GT(glm::distance(Centre(c), kid + glm::vec3(0, 0.8f, 0)), 0.05f);
  // A head on top, and the hat still on it.
  float headTop = 0;
  // Takes the highest sphere centre. Starting from 0 makes a figure without a sphere fail the
  // check below; 1.2 is three quarters of the body's height.
  for (const MeshInstance& s : Near(list.figureParts[kSphere], kid, 1.0f))
    headTop = std::max(headTop, Centre(s).y);
  EXPECT_GT(headTop, 1.2f);
  // The hat goes with the figure: drawn with it, so it never ghosts another figure through it.
  EXPECT_TRUE(Near(list.opaque[kCone], kid, 1.0f).empty());
  ASSERT_EQ(Near(list.figureParts[kCone], kid, 1.0f).size(), 1u);
  EXPECT_TRUE(list.figureParts[kBox].empty()) << "the scenery is not part of any figure";
  // The total is added up again over all three groups, so instanceCount cannot leave out one that
  // holds something here.
  EXPECT_EQ(list.instanceCount(), [&] {
    size_t n = 0;
    for (size_t s = 0; s < list.opaque.size(); ++s)
      n += list.opaque[s].size() + list.figureParts[s].size() + list.translucent[s].size();
    return n;
  }());
}

TEST_F(SceneDraw, running_swings_the_legs_apart) {
  auto* anim = ctx.Get<Animator>("Kid");
  ASSERT_NE(anim, nullptr);
  auto legs = [&] {
    DrawList list = Collected();
    std::vector<MeshInstance> c = Near(list.figureParts[kCapsule], {-5, 0, 0}, 1.0f);
    // Legs are told from torso and arms by height alone. Which leg comes first may differ between
    // calls, so the checks below compare their z distance without regard to sign.
    std::sort(c.begin(), c.end(), [](auto& a, auto& b) { return Centre(a).y < Centre(b).y; });
    return std::make_pair(Centre(c[0]), Centre(c[1]));  // the two lowest: the legs
  };
  auto [l0, r0] = legs();
  EXPECT_NEAR(l0.z, r0.z, 0.02f) << "standing legs side by side";
  anim->SetBool(Animator::StringToHash("Run"), true);
  anim->Advance(0.75f);  // blended in, a quarter stride past the start
  auto [l1, r1] = legs();
  EXPECT_GT(std::abs(l1.z - r1.z), 0.15f) << "a running figure's legs must swing";
}

TEST_F(SceneDraw, a_caught_figure_falls_flat_and_takes_its_hat_along) {
  auto* anim = ctx.Get<Animator>("Kid");
  ASSERT_NE(anim, nullptr);
  anim->SetTrigger(Animator::StringToHash("Death"));
  anim->Advance(2.0f);
  DrawList list = Collected();
  const glm::vec3 kid(-5, 0, 0);
  std::vector<MeshInstance> parts;
  // A fallen figure stretches out from its feet, so the search radius is 2.5 here instead of 1 to
  // reach the parts lying further away.
  for (size_t shape : {kCapsule, kSphere, kCone})
    for (const MeshInstance& i : Near(list.figureParts[shape], kid, 2.5f)) parts.push_back(i);
  EXPECT_GE(parts.size(), 7u);
  for (const MeshInstance& i : parts) {
    EXPECT_LT(Centre(i).y, 0.7f) << "a part still stands at " << Centre(i).y;
    EXPECT_GT(Centre(i).y, -0.05f) << "a part sank into the ground";
  }
  ASSERT_EQ(Near(list.figureParts[kCone], kid, 2.5f).size(), 1u);
}

TEST_F(SceneDraw, an_opening_gate_sinks_into_the_ground) {
  // Finds the gate as the opaque box beyond z = 15 and returns the world height of its upper face.
  // It collects anew on each call, so it follows the Animator.
  auto top = [&] {
    DrawList list = Collected();
    for (const MeshInstance& i : list.opaque[kBox])
      if (Centre(i).z > 15) return Apply(i, {0, 0.5f, 0}).y;
    return -100.0f;
  };
  EXPECT_NEAR(top(), 1.8f, 1e-4f);
  auto* anim = ctx.Get<Animator>("Gate");
  anim->SetTrigger(Animator::StringToHash("Open"));
  anim->Advance(Animator::kOpenSeconds * 0.5f);
  float half = top();
  EXPECT_LT(half, 1.7f);
  EXPECT_GT(half, 0.1f);
  // With the first half this makes 2.5 opening times, so the gate must stay down after the
  // animation has run out.
  anim->Advance(Animator::kOpenSeconds * 2);
  EXPECT_LT(top(), 0.1f);
}

TEST_F(SceneDraw, ground_marks_fade_with_age_and_vanish_at_their_lifetime) {
  auto* ps = ctx.Get<fb::ParticleSystem>("Traces");
  ps->Emit({1, 0, 1}, 0);
  ps->Age(1.0f);
  ps->Emit({2, 0, 2}, 90);
  DrawList list = Collected();
  EXPECT_EQ(list.marks, 2u);
  const auto& marks = list.translucent[kCylinder];
  ASSERT_EQ(marks.size(), 2u);
  // One second of a two-second lifetime leaves half the alpha, 0.8 * 0.5 = 0.4, while the mark
  // just emitted keeps the full 0.8. The indices rely on marks being collected in order of
  // emission.
  EXPECT_NEAR(marks[0].color.w, 0.4f, 1e-4f);
  EXPECT_NEAR(marks[1].color.w, 0.8f, 1e-4f);
  EXPECT_FALSE(marks[0].castShadows);
  // The ages become 2.5 and 1.5, so only the second mark is still below the lifetime of 2.
  ps->Age(1.5f);
  EXPECT_EQ(Collected().marks, 1u);
}

TEST_F(SceneDraw, the_sun_comes_from_the_scene_light) {
  // Binding a reference to a data member of the temporary list keeps the whole list alive until
  // the test ends.
  const auto& light = Collected().light;
  EXPECT_TRUE(light.fromScene);
  ExpectNear(light.direction, {0, -1, 0});
  // The colour arrives already multiplied by the intensity: 1 * 0.5 in each channel.
  ExpectNear(light.color, {0.5f, 0.5f, 0.5f});
  EXPECT_FLOAT_EQ(light.fogStart, 5.0f);
  EXPECT_FLOAT_EQ(light.fogEnd, 9.0f);
}

}  // namespace

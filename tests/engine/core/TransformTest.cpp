// World poses through a parent chain: the kept world values always equal a fresh walk up the
// chain, whatever was written, and wherever in the chain, since the last read; and the world
// version moves whenever anything at or above an object is written.
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "tests/support/ParamName.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fb::GameObject;
using fb::Transform;

// root -> mid -> leaf, plus a spare root to re-parent onto; every local value non-trivial.
struct Chain {
  GameObject* root;
  GameObject* mid;
  GameObject* leaf;
  GameObject* spare;
};

Chain MakeChain(fb::Scene& scene, const std::string& prefix) {
  Chain c;
  c.root = scene.CreateGameObject(prefix + "root");
  c.mid = scene.CreateGameObject(prefix + "mid", &c.root->transform());
  c.leaf = scene.CreateGameObject(prefix + "leaf", &c.mid->transform());
  c.spare = scene.CreateGameObject(prefix + "spare");
  c.root->transform().SetLocalPosition({1.5f, 0.25f, -3.0f});
  c.root->transform().SetLocalRotation(fb::math::Euler({10, 35, 5}));
  c.root->transform().SetLocalScale({2, 2, 2});
  c.mid->transform().SetLocalPosition({0.3f, 1.0f, 0.7f});
  c.mid->transform().SetLocalRotation(fb::math::Euler({0, -70, 20}));
  c.leaf->transform().SetLocalPosition({0.0f, 0.5f, 1.25f});
  c.leaf->transform().SetLocalRotation(fb::math::Euler({45, 0, 0}));
  c.spare->transform().SetLocalPosition({-4, 0, 9});
  c.spare->transform().SetLocalRotation(fb::math::Euler({0, 90, 0}));
  return c;
}

// A copy of `c`'s current structure and local values, never read before.
Chain Mirror(fb::Scene& scene, const Chain& c) {
  Chain m = MakeChain(scene, "mirror-");
  auto copy = [](GameObject* dst, GameObject* src) {
    dst->transform().SetLocalPosition(src->transform().localPosition());
    dst->transform().SetLocalRotation(src->transform().localRotation());
    dst->transform().SetLocalScale(src->transform().localScale());
  };
  auto same = [&](const Transform* t) -> Transform* {
    if (!t) return nullptr;
    if (t == &c.root->transform()) return &m.root->transform();
    if (t == &c.mid->transform()) return &m.mid->transform();
    if (t == &c.leaf->transform()) return &m.leaf->transform();
    return &m.spare->transform();
  };
  for (auto [dst, src] :
       {std::pair{m.root, c.root}, {m.mid, c.mid}, {m.leaf, c.leaf}, {m.spare, c.spare}}) {
    dst->transform().SetParent(same(src->transform().parent()), false);
    copy(dst, src);
  }
  return m;
}

struct WriteRow {
  const char* name;
  std::function<void(Chain&)> write;
};

class TransformCacheTest : public ::testing::TestWithParam<WriteRow> {
 protected:
  fbtest::SceneTestContext ctx;
};

INSTANTIATE_TEST_SUITE_P(
    Rows, TransformCacheTest,
    ::testing::Values(
        WriteRow{"root_moves",
                 [](Chain& c) {
                   c.root->transform().SetLocalPosition({7, 1, 2});
                 }},
        WriteRow{"root_turns",
                 [](Chain& c) {
                   c.root->transform().SetLocalRotation(fb::math::Euler({0, 120, 0}));
                 }},
        WriteRow{"root_scales",
                 [](Chain& c) {
                   c.root->transform().SetLocalScale({0.5f, 3, 1});
                 }},
        WriteRow{"mid_set_in_world",
                 [](Chain& c) {
                   c.mid->transform().SetPosition({-2, 4, 6});
                 }},
        WriteRow{"mid_turned_in_world",
                 [](Chain& c) {
                   c.mid->transform().SetRotation(fb::math::Euler({30, -10, 0}));
                 }},
        WriteRow{"leaf_moves",
                 [](Chain& c) {
                   c.leaf->transform().SetLocalPosition({1, 1, 1});
                 }},
        WriteRow{"mid_onto_spare_keeping_world",
                 [](Chain& c) { c.mid->transform().SetParent(&c.spare->transform(), true); }},
        WriteRow{"mid_onto_spare_keeping_local",
                 [](Chain& c) { c.mid->transform().SetParent(&c.spare->transform(), false); }},
        WriteRow{"mid_becomes_root",
                 [](Chain& c) { c.mid->transform().SetParent(nullptr, false); }},
        WriteRow{"grandparent_moves_twice",  // a second write while the leaf is already stale
                 [](Chain& c) {
                   c.root->transform().SetLocalPosition({0, 2, 0});
                   c.mid->transform().position();  // the middle read in between, the leaf not
                   c.root->transform().SetLocalPosition({0, 5, 0});
                 }}),
    fbtest::ParamName());

TEST_P(TransformCacheTest, kept_world_pose_equals_a_fresh_walk) {
  fb::Scene& scene = ctx.Empty();
  Chain c = MakeChain(scene, "");
  // Read everything first, so that every world pose is kept.
  for (GameObject* go : {c.root, c.mid, c.leaf}) {
    go->transform().position();
    go->transform().rotation();
  }
  const uint64_t leafVersion = c.leaf->transform().worldVersion();
  const uint64_t spareVersion = c.spare->transform().worldVersion();
  GetParam().write(c);
  EXPECT_NE(c.leaf->transform().worldVersion(), leafVersion)
      << "every row writes the leaf or above it";
  if (c.mid->transform().parent() != &c.spare->transform()) {
    EXPECT_EQ(c.spare->transform().worldVersion(), spareVersion)
        << "nothing was written at or above the spare";
  }
  Chain m = Mirror(scene, c);
  for (auto [got, fresh] : {std::pair{c.root, m.root}, {c.mid, m.mid}, {c.leaf, m.leaf}}) {
    SCOPED_TRACE(got->name());
    // Exact: the same floats as a walk that never kept anything.
    EXPECT_EQ(got->transform().position(), fresh->transform().position());
    EXPECT_EQ(got->transform().rotation(), fresh->transform().rotation());
    EXPECT_EQ(got->transform().forward(), fresh->transform().forward());
  }
}

// Objects made in a parent that was read before, and copies made into one.
TEST(TransformCache, new_children_and_copies_see_their_parent) {
  fbtest::SceneTestContext ctx;
  fb::Scene& scene = ctx.Empty();
  GameObject* parent = scene.CreateGameObject("parent");
  parent->transform().SetLocalPosition({3, 0, 0});
  GameObject* child = scene.CreateGameObject("child", &parent->transform());
  child->transform().SetLocalPosition({0, 0, 1});
  EXPECT_EQ(child->transform().position(), glm::vec3(3, 0, 1));
  parent->transform().SetLocalPosition({-3, 0, 0});
  EXPECT_EQ(child->transform().position(), glm::vec3(-3, 0, 1));
  GameObject* copy = scene.Instantiate(*child, &parent->transform());
  EXPECT_EQ(copy->transform().position(), glm::vec3(-3, 0, 1));
  parent->transform().SetLocalPosition({0, 2, 0});
  EXPECT_EQ(copy->transform().position(), glm::vec3(0, 2, 1));
  EXPECT_EQ(child->transform().position(), glm::vec3(0, 2, 1));
}

}  // namespace

/*
 * Checks where kids and generators are placed for a match, in small scenes whose distances can be
 * worked out by hand. Each test makes its own context and a rig on top of it, then fills in zones
 * and lists. The kid tests call Spawn directly without running a frame, while the generator tests
 * run one frame so that the controller's Start does the placing. Where a result depends on the
 * seed, the test loops over seeds or asserts only what holds for each of them.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/random/Random.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "game/core/GeneratorController.h"
#include "game/core/KidsSpawner.h"
#include "game/core/Zone.h"
#include "game/objectives/Generator.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fb::GameObject;

// A scene built in code: a match controller with a maniac, spawn zones, kids and generators.
struct SpawnRig {
  // Runs no frame, so a test can still set zones, lists and the template before the components
  // start. The rig keeps only references to the context and its scene, so the context must be
  // declared before the rig and outlive it.
  explicit SpawnRig(fbtest::SceneTestContext& c) : ctx(c), scene(c.Empty()) {
    gc = scene.CreateGameObject("Game")->AddComponent<fb::GameController>();
    maniac = AddCharacter("Maniac", {0, 0, 0});
    // The spawner is given no maniac of its own; this field is the link the rig sets up.
    gc->maniac = maniac;
    spawner = scene.CreateGameObject("KidsSpawner")->AddComponent<fb::KidsSpawner>();
    genRoot = scene.CreateGameObject("Generators");
    generators = genRoot->AddComponent<fb::GeneratorController>();
  }
  fb::Character* AddCharacter(const std::string& name, const glm::vec3& p) {
    GameObject* go = scene.CreateGameObject(name);
    go->transform().SetPosition(p);
    return go->AddComponent<fb::Character>();
  }
  // The order of points matters, since it settles ties. Each point is a child object named after
  // its zone and index, such as Z_0, which is the name the log checks look for.
  fb::Zone* AddZone(const std::string& name, const std::vector<glm::vec3>& points) {
    GameObject* go = scene.CreateGameObject(name);
    auto* zone = go->AddComponent<fb::Zone>();
    for (size_t i = 0; i < points.size(); ++i) {
      GameObject* p = scene.CreateGameObject(name + "_" + std::to_string(i), &go->transform());
      p->transform().SetPosition(points[i]);
      zone->points.push_back(p);
    }
    return zone;
  }
  // With a null parent the generator sits at the scene root, where the controller learns of it
  // only through its list. Under genRoot it is found without being listed.
  fb::Generator* AddGenerator(const std::string& name, const glm::vec3& p, GameObject* parent) {
    GameObject* go = scene.CreateGameObject(name, parent ? &parent->transform() : nullptr);
    go->transform().SetPosition(p);
    return go->AddComponent<fb::Generator>();
  }
  // A template (never live itself) that Spawn copies.
  fb::Generator* AddTemplate() {
    GameObject* go = ctx.AddTemplate("GeneratorTemplate");
    return go->AddComponent<fb::Generator>();
  }

  fbtest::SceneTestContext& ctx;
  fb::Scene& scene;
  fb::GameController* gc = nullptr;
  fb::Character* maniac = nullptr;
  fb::KidsSpawner* spawner = nullptr;
  GameObject* genRoot = nullptr;
  fb::GeneratorController* generators = nullptr;
};

glm::vec3 Pos(const fb::Character* c) { return c->transform().position(); }

// The third point is only 3 away, so the choice is between the two at 5 and the first in the list
// must win. Exact comparison works because the kid takes the point's position unchanged.
TEST(KidsSpawner, equal_clearance_takes_earlier_point) {
  fbtest::SceneTestContext ctx;
  SpawnRig rig(ctx);
  // Both points lie 5 from the maniac, the only occupant.
  rig.spawner->zones = {rig.AddZone("Z", {{5, 0, 0}, {0, 0, 5}, {-3, 0, 0}})};
  fb::Character* kid = rig.AddCharacter("Kid", {40, 0, 40});
  rig.spawner->Spawn({kid});
  EXPECT_EQ(Pos(kid), glm::vec3(5, 0, 0));
  EXPECT_TRUE(ctx.log->Contains("Spawn Kid (Character) at " + fb::ToText(glm::vec3(5, 0, 0))));
  EXPECT_EQ(ctx.log->CountPrefix("Spawn point Z_0"), 1u);
}

TEST(KidsSpawner, point_farthest_from_generators) {
  fbtest::SceneTestContext ctx;
  SpawnRig rig(ctx);
  // No frame runs in this test, so Spawn sees just this one generator in the list.
  rig.generators->generatorsList = {rig.AddGenerator("G", {10, 0, 0}, nullptr)};
  // (9,0,0) and (1,0,0) lie 1 from the generator or the maniac; (0,0,8) has 8 to the maniac.
  rig.spawner->zones = {rig.AddZone("A", {{9, 0, 0}, {0, 0, 8}, {1, 0, 0}})};
  fb::Character* kid = rig.AddCharacter("Kid", {50, 0, 0});
  rig.spawner->Spawn({kid});
  // A point is worth the distance to its nearest occupant: (0,0,8) is about 12.8 from the
  // generator but counts as 8.
  EXPECT_EQ(Pos(kid), glm::vec3(0, 0, 8));
}

// Earlier kids push later ones away. Zone A has one point, (0,0,8). In zone B, (0,0,9) is the
// best point on its own (9 from the maniac), but next to a kid at (0,0,8) it is worth only 1,
// and (-6,0,0) wins with 6.
TEST(KidsSpawner, earlier_kids_push_later_ones_away) {
  // Which kid gets which zone depends on the seed. This flag proves that the order with zone A
  // first came up at least once; without it the test could pass and never reach the case it is
  // about.
  bool pushedSeen = false;
  for (int seed = 0; seed < 12; ++seed) {
    fbtest::SceneTestContext ctx(1.0f / 60.0f, seed);
    SpawnRig rig(ctx);
    rig.spawner->zones = {rig.AddZone("A", {{0, 0, 8}}), rig.AddZone("B", {{0, 0, 9}, {-6, 0, 0}})};
    fb::Character* kid1 = rig.AddCharacter("Kid1", {50, 0, 0});
    fb::Character* kid2 = rig.AddCharacter("Kid2", {50, 0, 0});
    rig.spawner->Spawn({kid1, kid2});
    if (Pos(kid1) == glm::vec3(0, 0, 8)) {
      EXPECT_EQ(Pos(kid2), glm::vec3(-6, 0, 0)) << "seed " << seed;
      pushedSeen = true;
    } else {
      // Here zone B was dealt first: (0,0,9) beats (-6,0,0) by 9 to 6. The second kid then has to
      // take zone A's only point, though it is just 1 away from the first.
      EXPECT_EQ(Pos(kid1), glm::vec3(0, 0, 9)) << "seed " << seed;
      EXPECT_EQ(Pos(kid2), glm::vec3(0, 0, 8)) << "seed " << seed;
    }
  }
  EXPECT_TRUE(pushedSeen);
}

TEST(KidsSpawner, zone_crowded_by_maniac_still_gets_its_kid) {
  fbtest::SceneTestContext ctx;
  SpawnRig rig(ctx);
  rig.spawner->zones = {rig.AddZone("Z", {{0.5f, 0, 0}, {0, 0, 0.8f}, {0.2f, 0, 0}})};
  fb::Character* kid = rig.AddCharacter("Kid", {40, 0, 40});
  rig.spawner->Spawn({kid});
  // The clearances are 0.5, 0.8 and 0.2. There is no minimum distance, so the best of the poor
  // points is still used.
  EXPECT_EQ(Pos(kid), glm::vec3(0, 0, 0.8f));
  EXPECT_EQ(Pos(rig.maniac), glm::vec3(0.0f)) << "the maniac is never moved";
}

TEST(KidsSpawner, more_kids_than_zones_leaves_the_rest_in_place) {
  fbtest::SceneTestContext ctx;
  SpawnRig rig(ctx);
  rig.spawner->zones = {rig.AddZone("A", {{10, 0, 0}}), rig.AddZone("B", {{-10, 0, 0}}),
                        rig.AddZone("C", {{0, 0, 10}})};
  std::vector<fb::Ref<fb::Character>> kids;
  for (int i = 0; i < 4; ++i)
    kids.push_back(rig.AddCharacter("Kid" + std::to_string(i), {50, 0, 50}));
  rig.spawner->Spawn(kids);
  // The zones are shuffled, so the test can't say which kid stands where, only that the first
  // three stand in three different places. Kids are served in list order, so the one left over is
  // always the last.
  std::set<std::string> spots;
  for (int i = 0; i < 3; ++i) spots.insert(fb::ToText(Pos(kids[i].get())));
  EXPECT_EQ(spots.size(), 3u);
  EXPECT_EQ(Pos(kids[3].get()), glm::vec3(50, 0, 50));
  EXPECT_EQ(ctx.log->CountPrefix("Spawn Kid"), 3u);
  EXPECT_EQ(ctx.log->CountPrefix("Spawn Kid3"), 0u);
}

TEST(KidsSpawner, empty_zone_leaves_its_kid_but_logs_it) {
  fbtest::SceneTestContext ctx;
  SpawnRig rig(ctx);
  rig.spawner->zones = {rig.AddZone("Empty", {})};
  fb::Character* kid = rig.AddCharacter("Kid", {3, 0, 4});
  rig.spawner->Spawn({kid});
  // The empty zone still uses up its kid: the kid's own line is logged with the position it
  // already had, but no line for a point.
  EXPECT_EQ(Pos(kid), glm::vec3(3, 0, 4));
  EXPECT_EQ(ctx.log->CountPrefix("Spawn Kid (Character) at "), 1u);
  EXPECT_EQ(ctx.log->CountPrefix("Spawn point"), 0u);
}

TEST(KidsSpawner, no_zones_does_nothing) {
  fbtest::SceneTestContext ctx;
  SpawnRig rig(ctx);
  fb::Character* kid = rig.AddCharacter("Kid", {3, 0, 4});
  rig.spawner->Spawn({kid});
  rig.spawner->Spawn({});
  EXPECT_EQ(Pos(kid), glm::vec3(3, 0, 4));
  // The prefix covers both the kid lines and the point lines, so neither call may log either.
  EXPECT_EQ(ctx.log->CountPrefix("Spawn"), 0u);
}

TEST(KidsSpawner, zone_order_is_a_uniform_shuffle_from_the_shared_generator) {
  // The same seed deals the same zones; over many seeds every zone goes first.
  std::set<std::string> firstPlaces;
  for (int seed = 0; seed < 40; ++seed) {
    fbtest::SceneTestContext ctx(1.0f / 60.0f, seed);
    SpawnRig rig(ctx);
    rig.spawner->zones = {rig.AddZone("A", {{10, 0, 0}}), rig.AddZone("B", {{-10, 0, 0}}),
                          rig.AddZone("C", {{0, 0, 10}})};
    fb::Character* kid = rig.AddCharacter("Kid", {50, 0, 50});
    // With a single kid, its position shows which zone came first in the shuffled order.
    rig.spawner->Spawn({kid});
    firstPlaces.insert(fb::ToText(Pos(kid)));
  }
  EXPECT_EQ(firstPlaces.size(), 3u);
}

TEST(GeneratorController, one_generator_per_zone_registered_and_numbered) {
  fbtest::SceneTestContext ctx;
  SpawnRig rig(ctx);
  fb::Generator* listed = rig.AddGenerator("Listed", {100, 0, 0}, nullptr);
  fb::Generator* under = rig.AddGenerator("Under", {0, 0, 100}, rig.genRoot);
  GameObject* parent = rig.scene.CreateGameObject("Spawned", &rig.genRoot->transform());
  rig.generators->generatorsList = {listed};
  // The list ends up with four entries, so the template itself is not registered.
  rig.generators->generator = rig.AddTemplate();
  rig.generators->generatorsParent = parent;
  rig.generators->zones = {rig.AddZone("Z1", {{1, 0, 1}}), rig.AddZone("Z2", {{2, 0, 2}})};
  // Each zone needs a second point, since the one nearest to "Listed" is left out.
  rig.generators->zones[0]->points.push_back(rig.scene.CreateGameObject("Z1_far"));
  rig.generators->zones[0]->points.back()->transform().SetPosition({-50, 0, 0});
  rig.generators->zones[1]->points.push_back(rig.scene.CreateGameObject("Z2_far"));
  rig.generators->zones[1]->points.back()->transform().SetPosition({-60, 0, 0});
  ctx.Step(1);  // Start: spawn and register

  const auto& list = rig.generators->generatorsList;
  // The order is the listed generator, the one found under the root, then the created ones. Those
  // also sit below genRoot, so a count of four shows that none is entered twice.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_TRUE(list[0] == listed);
  EXPECT_TRUE(list[1] == under);
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i]->index, static_cast<int>(i));
    // A generator registered twice would have two handlers here.
    EXPECT_EQ(list[i]->onRepaired.size(), 1u);
  }
  // The created ones sit under the parent, in zone order, with no rotation.
  EXPECT_TRUE(list[2]->transform().parent() == &parent->transform());
  EXPECT_EQ(list[2]->transform().position(), glm::vec3(-50, 0, 0));
  // Z2's near point (2,0,2) is about 98 from Listed and the far one 160, so only the far one
  // remains. It lies 10 from the generator just created at (-50,0,0), which therefore does not
  // rule it out.
  EXPECT_EQ(list[3]->transform().position(), glm::vec3(-60, 0, 0));
  // glm's quaternion constructor takes w first, so this is the identity.
  EXPECT_EQ(list[3]->transform().rotation(), glm::quat(1, 0, 0, 0));
}

// With a generator already registered, the point of each zone nearest to it is never chosen.
TEST(GeneratorController, nearest_point_to_registered_generator_is_never_chosen) {
  for (int seed = 0; seed < 20; ++seed) {
    fbtest::SceneTestContext ctx(1.0f / 60.0f, seed);
    SpawnRig rig(ctx);
    rig.generators->generatorsList = {rig.AddGenerator("Listed", {0, 0, 0}, nullptr)};
    rig.generators->generator = rig.AddTemplate();
    rig.generators->generatorsParent = rig.genRoot;
    rig.generators->zones = {rig.AddZone("Z", {{5, 0, 0}, {1, 0, 0}, {6, 0, 0}})};
    ctx.Step(1);
    // Stops the test before the next line reads an entry that isn't there.
    ASSERT_EQ(rig.generators->generatorsList.size(), 2u);
    // Of the distances 5, 1 and 6 the point at 1 is dropped. Either of the others may be chosen,
    // so only the exclusion is checked.
    EXPECT_NE(rig.generators->generatorsList[1]->transform().position(), glm::vec3(1, 0, 0))
        << "seed " << seed;
  }
}

// A zone whose only point is taken out gets no generator; the others still do.
TEST(GeneratorController, zone_without_candidate_is_skipped) {
  fbtest::SceneTestContext ctx;
  SpawnRig rig(ctx);
  rig.generators->generatorsList = {rig.AddGenerator("Listed", {0, 0, 0}, nullptr)};
  rig.generators->generator = rig.AddTemplate();
  rig.generators->generatorsParent = rig.genRoot;
  rig.generators->zones = {rig.AddZone("Lonely", {{1, 0, 0}}), rig.AddZone("Empty", {}),
                           rig.AddZone("Pair", {{2, 0, 0}, {8, 0, 0}})};
  ctx.Step(1);
  // Lonely loses its only point, Empty had none, and neither leaves a blank entry in the list.
  // Pair loses (2,0,0) and keeps (8,0,0).
  ASSERT_EQ(rig.generators->generatorsList.size(), 2u);
  EXPECT_EQ(rig.generators->generatorsList[1]->transform().position(), glm::vec3(8, 0, 0));
}

}  // namespace

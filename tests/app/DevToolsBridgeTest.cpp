// The bridge from the game's AI components to the overlay's plain views.
#include <algorithm>

#include <gtest/gtest.h>

#include "app/headless/DevToolsBridge.h"
#include "game/ai/AIKid.h"
#include "game/ai/AIManiac.h"
#include "tests/game/ai/AITestSupport.h"

namespace {

using fb::DebugAgentView;

// Fixture for the tests below: Make() loads a small scene and starts its three AIs, a test steps
// frames or sets AI fields by hand, then collects the views and compares them with the live
// components.
class DevToolsBridge : public aitest::AITest {
 protected:
  // Two computer kids, a kid without AI, and the computer maniac on open ground.
  bool Make() {
    aitest::AIScene scene;
    scene.Ground(40, 40)
        .Kid("kidA", {-5, 0, 0})
        .Kid("kidB", {5, 0, 0})
        .Kid("player", {0, 0, -5}, false)
        .Maniac({0, 0, 10})
        .Generator({0, 0, 15})
        .Generator({-15, 0, -15});
    // A failed load returns before the lookups below are dereferenced, so each test wraps Make()
    // in ASSERT_TRUE.
    if (!Load(scene)) return false;
    Kid("kidA")->StartGame();
    Kid("kidB")->StartGame();
    ManiacAI()->StartGame();
    return true;
  }
  // The result points into `views`: it is null when no name matches, and is valid only while that
  // vector lives unchanged.
  static const DebugAgentView* Named(const std::vector<DebugAgentView>& views,
                                     const std::string& name) {
    auto it = std::find_if(views.begin(), views.end(),
                           [&](const DebugAgentView& v) { return v.name == name; });
    return it == views.end() ? nullptr : &*it;
  }
  // The view mirrors the AI's own state, whatever the frame left it in.
  template <class AI>
  static void ExpectMirrors(const DebugAgentView& v, const AI& ai) {
    EXPECT_EQ(v.task, AI::TaskName(ai.task));
    EXPECT_EQ(v.heading, ai.prevDir);
    EXPECT_EQ(v.position, ai.character->transform().position());
    // havePath is tested first, so the path is not read without one. An index equal to the corner
    // count means that the last corner has been passed.
    const bool following = ai.havePath && ai.pathInd < static_cast<int>(ai.path->corners.size());
    EXPECT_EQ(v.followingPath, following);
    if (following) {
      const auto& corners = ai.path->corners;
      EXPECT_EQ(v.corner, corners[static_cast<size_t>(ai.pathInd)]);
      // The view holds the corners from pathInd on: 4 corners at index 1 leave 3. As following
      // implies at least one left, this assertion also guards front() and back() below.
      ASSERT_EQ(v.path.size(), corners.size() - static_cast<size_t>(ai.pathInd));
      EXPECT_EQ(v.path.front(), v.corner);
      EXPECT_EQ(v.path.back(), corners.back());
    } else {
      EXPECT_TRUE(v.path.empty());
    }
  }
};

TEST_F(DevToolsBridge, collects_every_ai_with_its_path_task_and_texts) {
  ASSERT_TRUE(Make());
  // The AIs choose a task and a path; a kid's first exploration takes its probes over a few
  // frames.
  for (int f = 0; f < 30 && !(f >= 3 && Kid("kidA")->havePath); ++f) ctx.Step(1);
  // Between 3 and 30 frames have run by now, fewer than 30 only if kidA already has a path.
  const auto views = fb::CollectDebugAgents(ctx.scene());
  ASSERT_EQ(views.size(), 3u) << "two kid AIs and the maniac AI; the player's kid has none";
  EXPECT_EQ(Named(views, "player"), nullptr);

  for (const char* id : {"kidA", "kidB"}) {
    SCOPED_TRACE(id);
    const DebugAgentView* v = Named(views, id);
    ASSERT_NE(v, nullptr);
    const fb::AIKid& ai = *Kid(id);
    ExpectMirrors(*v, ai);
    EXPECT_EQ(v->info, (std::vector<std::string>{ai.info, ai.info2, ai.info3}));
  }
  const DebugAgentView* m = Named(views, "maniac");
  ASSERT_NE(m, nullptr);
  ExpectMirrors(*m, *ManiacAI());
  EXPECT_EQ(m->info, (std::vector<std::string>{ManiacAI()->info, ManiacAI()->info2}));
  EXPECT_TRUE(Named(views, "kidA")->followingPath) << "a started kid on open ground has a path";
  EXPECT_FALSE(Named(views, "kidA")->info[1].empty()) << "its last path query is described";
}

TEST_F(DevToolsBridge, a_path_part_way_done_shows_only_what_is_ahead) {
  ASSERT_TRUE(Make());
  ctx.Step(1);
  fb::AIKid& ai = *Kid("kidA");
  ai.havePath = true;
  // The corners are set after the last step and collected without another, so the AI gets no frame
  // in which to replace them. Index 2 leaves the third and fourth corners.
  ai.path->corners = {{-5, 0, 0}, {-3, 0, 0}, {-3, 0, 4}, {0, 0, 4}};
  ai.pathInd = 2;
  auto views = fb::CollectDebugAgents(ctx.scene());
  const DebugAgentView* v = Named(views, "kidA");
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->followingPath);
  EXPECT_EQ(v->corner, glm::vec3(-3, 0, 4));
  EXPECT_EQ(v->path, (std::vector<glm::vec3>{{-3, 0, 4}, {0, 0, 4}}));

  ai.pathInd = 4;  // stepped past the last corner: nothing is being followed
  views = fb::CollectDebugAgents(ctx.scene());
  // Assigning `views` anew invalidates the old pointer, so the view must be looked up again.
  v = Named(views, "kidA");
  ASSERT_NE(v, nullptr);
  EXPECT_FALSE(v->followingPath);
  EXPECT_TRUE(v->path.empty());
}

TEST_F(DevToolsBridge, inactive_and_removed_ais_are_left_out) {
  ASSERT_TRUE(Make());
  ctx.Step(1);
  ctx.Find("kidB")->SetActive(false);
  ctx.scene().Destroy(ManiacAI());
  ctx.Step(1);
  const auto views = fb::CollectDebugAgents(ctx.scene());
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0].name, "kidA");
}

TEST_F(DevToolsBridge, an_ai_without_a_character_stands_at_its_own_object) {
  ASSERT_TRUE(Make());
  ctx.Step(1);
  fb::AIKid& ai = *Kid("kidA");
  // Only the AI's reference is cleared, and no frame runs afterwards. ExpectMirrors cannot serve
  // here because it reads the position through that reference.
  ai.character.Reset();
  const auto views = fb::CollectDebugAgents(ctx.scene());
  const DebugAgentView* v = Named(views, "kidA");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->position, ai.transform().position());
}

}  // namespace

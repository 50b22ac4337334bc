// The diagnostic texts are formatted only while something reads them, and formatting them or
// not never changes what the computer players do.
#include <string>
#include <vector>

#include "engine/random/Random.h"
#include "game/ai/AIDiagnostics.h"
#include "tests/game/ai/AITestSupport.h"
#include "tests/support/ParamName.h"

namespace aitest {
namespace {

// Everything a frame decides for the three computer players, to compare two runs.
struct Trace {
  std::vector<glm::vec3> positions;
  std::vector<int> tasks;
  std::vector<glm::vec3> targets;
};

// Which texts are wanted: the overlay's switch, and each player's own log flag.
struct TextsRow {
  const char* name;
  bool shown;
  bool kidLog;
  bool maniacLog;
};

class AIDiagnosticsTest : public AITest, public ::testing::WithParamInterface<TextsRow> {
 protected:
  // Two kids and the maniac with bodies on open ground, three generators; the match runs.
  bool Make() {
    AIScene scene;
    scene.Ground(30, 30)
        .Kid("kidA", {-6, 0, 0}, true, true)
        .Kid("kidB", {6, 0, 2}, true, true)
        .Maniac({0, 0, 8}, true, true)
        .Generator({0, 0, 12})
        .Generator({-10, 0, -10})
        .Generator({9, 0, -4});
    if (!Load(scene)) return false;
    Kid("kidA")->StartGame();
    Kid("kidB")->StartGame();
    ManiacAI()->StartGame();
    return true;
  }
  Trace Run(int frames) {
    Trace t;
    for (int i = 0; i < frames; ++i) {
      ctx.Step(1);
      for (const char* id : {"kidA", "kidB"}) {
        t.positions.push_back(Pos(Body(id)));
        t.tasks.push_back(static_cast<int>(Kid(id)->task));
        t.targets.push_back(Kid(id)->targetPoint);
      }
      t.positions.push_back(Pos(Body("maniac")));
      t.tasks.push_back(static_cast<int>(ManiacAI()->task));
      t.targets.push_back(ManiacAI()->targetPoint);
    }
    return t;
  }
};

INSTANTIATE_TEST_SUITE_P(Rows, AIDiagnosticsTest,
                         ::testing::Values(TextsRow{"nobody_reads", false, false, false},
                                           TextsRow{"overlay_open", true, false, false},
                                           TextsRow{"kid_logs", false, true, false},
                                           TextsRow{"maniac_logs", false, false, true}),
                         fbtest::ParamName());

TEST_P(AIDiagnosticsTest, texts_only_when_read_and_the_same_play_either_way) {
  const TextsRow& row = GetParam();
  constexpr int kFrames = 120;
  // The reference run formats everything.
  fb::AIDiagnostics::shown = true;
  ASSERT_TRUE(Make());
  const Trace reference = Run(kFrames);
  ASSERT_FALSE(Kid("kidA")->info2.empty()) << "the reference run describes its path queries";

  // The same match again from the same seed and clock.
  fb::SceneManager::Unload();
  fb::SceneManager::ResetClock();
  fb::Random::InitState(0);
  fb::AIDiagnostics::shown = row.shown;
  ASSERT_TRUE(Make());
  Kid("kidA")->log = row.kidLog;
  ManiacAI()->log = row.maniacLog;
  const Trace run = Run(kFrames);

  EXPECT_EQ(run.positions, reference.positions);
  EXPECT_EQ(run.tasks, reference.tasks);
  EXPECT_EQ(run.targets, reference.targets);
  const fb::AIKid& a = *Kid("kidA");
  const fb::AIKid& b = *Kid("kidB");
  const fb::AIManiac& m = *ManiacAI();
  EXPECT_EQ(a.info2.empty(), !(row.shown || row.kidLog));
  EXPECT_EQ(a.info3.empty(), !(row.shown || row.kidLog));
  EXPECT_EQ(b.info2.empty(), !row.shown) << "another kid's log flag is not this one's";
  EXPECT_EQ(m.info.empty(), !(row.shown || row.maniacLog));
  EXPECT_EQ(m.info2.empty(), !(row.shown || row.maniacLog));
}

}  // namespace
}  // namespace aitest

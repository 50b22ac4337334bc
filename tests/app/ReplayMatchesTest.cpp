// A session of two matches ("Play again" in between) recorded the way the window records it:
// each match gets a file of its own that starts where the session stood, and each file replays
// headless to the same hashes and the same result.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/headless/MatchDriver.h"
#include "app/headless/Replay.h"
#include "app/headless/Runner.h"
#include "engine/camera/Camera.h"
#include "engine/runtime/SceneManager.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "game/ui/UIManager.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fb::app::Replay;

constexpr float kDt = 0.05f;  // coarse frames: two whole matches in a few seconds
const glm::ivec2 kScreen{1280, 720};

// The session: the first match with the player's kid on autopilot, then "Play again" and a
// second match where the player presses the kid side and stands still.
struct Session {
  Replay first, second;
  long long secondFrames = 0;
  size_t secondHashes = 0;
};

bool PressKidSide(long long frame, long long& releaseAt, glm::vec2& at) {
  fb::UIManager* ui = fb::UIManager::instance.get();
  if (!ui || !ui->buttChild || !ui->buttChild->isActiveAndEnabled()) return false;
  at = ui->buttChild->GetComponent<fb::RectTransform>()->ScreenRect().center();
  fb::Input::Push({fb::PointerEvent::Down, at});
  releaseAt = frame + 1;
  return true;
}

Session PlayTwoMatches(int seed) {
  Session s;
  fb::app::Options o;
  o.seed = seed;
  o.start = "kid";
  o.autopilot = true;
  o.dt = kDt;
  fb::app::MatchDriver driver(o);
  std::string error;
  EXPECT_TRUE(fb::app::SetUpMatch(o, driver, error)) << error;
  fb::Screen::SetSize(kScreen.x, kScreen.y);
  fb::app::ReplayRecorder rec;
  rec.Begin("Game2", seed, kScreen, /*reload=*/false, 0);
  rec.replay().autopilot = true;  // as the window marks its first match
  EXPECT_TRUE(fb::SceneManager::LoadImmediately("Game2"));
  auto step = [&] {
    driver.Step(kDt);
    rec.Frame(kDt, kScreen);
  };
  for (long long f = 0; f < 20000 && !driver.MatchOver(); ++f) step();
  EXPECT_TRUE(driver.MatchOver()) << "the first match did not end";
  for (int f = 0; f < 30; ++f) step();  // the result panel for a moment
  fb::UIManager::instance->RestartGame();

  // What the window does before the frame that reloads the scene.
  EXPECT_TRUE(fb::SceneManager::pendingLoad());
  s.first = rec.Finish(driver.hasher().hashes(), driver.Result());
  const size_t before = driver.hasher().hashes().size();
  rec.Begin(fb::SceneManager::pendingScene(), seed, kScreen, /*reload=*/true, before);
  long long releaseAt = -1;
  glm::vec2 at{0, 0};
  bool pressed = false;
  for (long long f = 0; f < 20000 && !(pressed && driver.MatchOver()); ++f) {
    if (f == releaseAt) fb::Input::Push({fb::PointerEvent::Up, at});
    if (!pressed && f >= 5) pressed = PressKidSide(f, releaseAt, at);
    step();
    ++s.secondFrames;
  }
  EXPECT_TRUE(pressed && driver.MatchOver())
      << "the second match did not end (side pressed: " << pressed << ")";
  s.second = rec.Finish(driver.hasher().hashes(), driver.Result());
  s.secondHashes = driver.hasher().hashes().size() - before;
  fb::SceneManager::CancelPendingLoad();
  fb::SceneManager::Unload();
  return s;
}

int Replayed(const Replay& r, const std::string& name) {
  const std::string path =
      ::testing::TempDir() + "/fusebox_matches_" + name + "_" + std::to_string(getpid()) + ".json";
  std::string error;
  EXPECT_TRUE(fb::app::SaveReplay(path, r, error)) << error;
  fb::app::Options o;
  o.command = "run";
  o.replayFile = path;
  const int code = fb::app::RunReplayHeadless(o);
  std::remove(path.c_str());
  return code;
}

class ReplayMatchesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fbtest::RegisterAll();
    fbtest::ResetEngineStatics();
  }
  void TearDown() override { fbtest::ResetEngineStatics(); }
};

}  // namespace

TEST_F(ReplayMatchesTest, each_match_of_a_session_is_its_own_recording_and_replays_the_same) {
  const Session s = PlayTwoMatches(5);
  ASSERT_FALSE(s.first.outcome.empty());
  ASSERT_FALSE(s.second.outcome.empty());
  EXPECT_FALSE(s.first.start.reload);
  EXPECT_TRUE(s.second.start.reload);
  // The second file holds the second match only: its frames, its hashes from its own 10 s on.
  EXPECT_EQ(static_cast<long long>(s.second.dt.size()), s.secondFrames);
  ASSERT_EQ(s.second.hashes.size(), s.secondHashes);
  ASSERT_FALSE(s.second.hashes.empty());
  EXPECT_EQ(s.second.hashes.front().time, 10.0);
  EXPECT_GT(s.second.start.clock, 30.0) << "the session's clock ran through the first match";
  EXPECT_FALSE(s.second.autopilot) << "the autopilot steers the first match only";

  EXPECT_EQ(Replayed(s.first, "first"), 0);
  EXPECT_EQ(Replayed(s.second, "second"), 0);
  // Started from the seed alone, the second match would not be the one that was played.
  Replay fromSeed = s.second;
  fromSeed.start = Replay::Start{};
  fromSeed.start.reload = true;
  EXPECT_EQ(Replayed(fromSeed, "from_seed"), 3);
}

TEST_F(ReplayMatchesTest, the_start_state_reads_back_exactly) {
  Replay r;
  r.side = "kid";
  r.dt = {0.016f};
  r.start.reload = true;
  r.start.hasRandom = true;
  r.start.random = {{0xffffffffu, 1u, 0x80000000u, 7u}, -3};
  r.start.clock = 212.51666666666668;
  r.start.time = 212.51666f;
  r.start.deltaTime = 0.0171f;
  r.start.frameCount = 12750;
  Replay back;
  std::string error;
  ASSERT_TRUE(fb::app::ReplayFromJson(fb::app::ReplayToJson(r), "r.json", back, error)) << error;
  EXPECT_TRUE(back.start.reload);
  ASSERT_TRUE(back.start.hasRandom);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(back.start.random.words[i], r.start.random.words[i]);
  EXPECT_EQ(back.start.random.seed, -3);
  EXPECT_EQ(back.start.clock, r.start.clock) << "the clock must come back bit for bit";
  EXPECT_EQ(back.start.time, r.start.time);
  EXPECT_EQ(back.start.deltaTime, r.start.deltaTime);
  EXPECT_EQ(back.start.frameCount, 12750u);
}

// `--shuffle-order` on the command line reaches the scene: after the runner's set-up from the
// parsed options, a loaded scene's phases visit its components out of the scene's order (eight
// recorders over three frames: every phase in scene order by chance is out of the question);
// without the flag, in the scene's order. The output of a shuffled run is compared with a plain
// one elsewhere; that holds trivially when nothing is shuffled, which this catches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/headless/Options.h"
#include "app/headless/Runner.h"
#include "tests/support/Recorder.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fbtest::Journal;

// Phases (runs of one hook) of the eight recorders that visited them in the scene's order, and
// all phases.
std::pair<int, int> PhasesInSceneOrder(const std::vector<std::string>& args) {
  fbtest::SceneTestContext ctx(0.05f);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  fb::app::Options o;
  std::string error;
  EXPECT_TRUE(fb::app::ParseOptions(static_cast<int>(argv.size()), argv.data(), o, error)) << error;
  EXPECT_TRUE(fb::app::SetUpCommon(o, error)) << error;
  fb::Log::ClearSinks();  // the set-up's console sink
  std::string scene = R"({"objects": [)";
  for (int i = 0; i < 8; ++i)
    scene += std::string(i ? "," : "") + R"({"name": ")" + std::to_string(i) +
             R"(", "components": [{"type": "Recorder"}]})";
  EXPECT_TRUE(ctx.LoadText(scene + "]}"));
  Journal::Clear();
  ctx.Step(3);
  int inOrder = 0, phases = 0;
  std::string hook, visits;
  auto close = [&] {
    if (visits.empty()) return;
    ++phases;
    inOrder += visits == "01234567";
    visits.clear();
  };
  for (const std::string& e : Journal::entries()) {
    const std::string h = e.substr(e.find('.') + 1);
    if (h != "Start" && h != "FixedUpdate" && h != "Update" && h != "LateUpdate") continue;
    if (h != hook || visits.size() == 8) close();
    hook = h;
    visits += e.substr(0, e.find('.'));
  }
  close();
  return {inOrder, phases};
}

TEST(Runner, shuffle_order_flag_shuffles_the_scenes_phases) {
  const auto [plainInOrder, plainPhases] = PhasesInSceneOrder({"fusebox", "run", "--seed", "9"});
  EXPECT_GT(plainPhases, 8);
  EXPECT_EQ(plainInOrder, plainPhases);
  const auto [shuffledInOrder, shuffledPhases] =
      PhasesInSceneOrder({"fusebox", "run", "--seed", "9", "--shuffle-order"});
  EXPECT_EQ(shuffledPhases, plainPhases);
  EXPECT_EQ(shuffledInOrder, 0);
}

}  // namespace

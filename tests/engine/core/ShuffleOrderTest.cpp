// --shuffle-order: with it on, each phase visits the scene's components in an order of its own,
// drawn from the seed (the same seed, the same orders), still every component once per phase;
// off, the scene's order. Eight recorders make a shuffle that leaves every phase of three frames
// in scene order vanishingly unlikely, and the rows fix seeds for which it does not happen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/runtime/SceneManager.h"
#include "tests/support/Recorder.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fbtest::Journal;

constexpr int kRecorders = 8;
const char* const kHooks[] = {"Start", "FixedUpdate", "Update", "LateUpdate"};

std::string Recorders() {
  std::string s = R"({"objects": [)";
  for (int i = 0; i < kRecorders; ++i)
    s += std::string(i ? "," : "") + R"({"name": "R)" + std::to_string(i) +
         R"(", "components": [{"type": "Recorder"}]})";
  return s + "]}";
}

// The visits of each phase, in the order made: one list of names per run of a hook.
std::vector<std::vector<std::string>> Phases() {
  std::vector<std::vector<std::string>> phases;
  std::string last;
  for (const std::string& e : Journal::entries()) {
    const auto dot = e.find('.');
    const std::string hook = e.substr(dot + 1);
    if (std::find(std::begin(kHooks), std::end(kHooks), hook) == std::end(kHooks)) continue;
    if (hook != last || phases.back().size() == kRecorders) phases.emplace_back();
    phases.back().push_back(e.substr(0, dot));
    last = hook;
  }
  return phases;
}

// Plays three frames of the recorders with the order as given, and returns the phases' visits.
std::vector<std::vector<std::string>> Play(bool shuffle, uint64_t seed) {
  fbtest::SceneTestContext ctx(0.05f);
  fb::SceneManager::SetShuffleOrder(shuffle, seed);
  EXPECT_TRUE(ctx.LoadText(Recorders()));
  Journal::Clear();
  ctx.Step(3);
  return Phases();
}

std::vector<std::string> SceneOrder() {
  std::vector<std::string> names;
  for (int i = 0; i < kRecorders; ++i) names.push_back("R" + std::to_string(i));
  return names;
}

class ShuffleOrder : public ::testing::TestWithParam<uint64_t> {};

TEST_P(ShuffleOrder, visits_every_component_once_per_phase_in_an_order_drawn_from_the_seed) {
  const auto phases = Play(true, GetParam());
  // Start once, then each frame its fixed steps (two or three at 0.05 s), Update and LateUpdate.
  ASSERT_EQ(phases.size(), 14u);
  size_t inSceneOrder = 0;
  for (const auto& visits : phases) {
    std::vector<std::string> sorted = visits;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, SceneOrder()) << "every component once per phase";
    inSceneOrder += visits == SceneOrder();
  }
  EXPECT_EQ(inSceneOrder, 0u) << "a phase kept the scene's order";
  EXPECT_EQ(Play(true, GetParam()), phases) << "the same seed must give the same orders";
  EXPECT_NE(Play(true, GetParam() + 1), phases) << "another seed, other orders";
}

INSTANTIATE_TEST_SUITE_P(Seeds, ShuffleOrder, ::testing::Values(1u, 9u * 2654435761u + 1));

TEST(ShuffleOrder, off_visits_in_the_scenes_order) {
  const auto phases = Play(false, 7);
  ASSERT_EQ(phases.size(), 14u);
  for (const auto& visits : phases) EXPECT_EQ(visits, SceneOrder());
}

}  // namespace

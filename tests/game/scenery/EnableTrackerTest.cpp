/*
 * Checks the log lines written when a component becomes active or inactive, through its object or
 * its own switch. The scene is loaded and toggled, then the log is filtered to those lines and
 * compared as a whole, so a missing, extra or reordered line fails.
 */
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "game/scenery/EnableTracker.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fbtest::SceneTestContext;

// Keeps log order and drops all other texts, so unrelated messages cannot upset the comparison.
std::vector<std::pair<std::string, std::string>> Lines(const fb::MemorySink& log) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& l : log.lines)
    if (l.text == "Enabled" || l.text == "Disabled") out.emplace_back(l.text, l.context);
  return out;
}

TEST(EnableTracker, logs_on_load_and_on_every_switch_of_object_or_component) {
  SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [
    {"name": "Probe", "components": [{"type": "EnableTracker"}]},
    {"name": "Asleep", "active": false, "components": [{"type": "EnableTracker"}]}]})"));
  ctx.Step(2);  // starting writes nothing
  using L = std::vector<std::pair<std::string, std::string>>;
  // Only Probe appears: Asleep is loaded inactive and must write nothing.
  EXPECT_EQ(Lines(*ctx.log), (L{{"Enabled", "Probe (EnableTracker)"}}));

  ctx.Find("Probe")->SetActive(false);
  ctx.Find("Probe")->SetActive(true);
  // The object stays active here, so the last "Disabled" comes from the component's own switch.
  ctx.Get<fb::EnableTracker>("Probe")->SetEnabled(false);
  EXPECT_EQ(Lines(*ctx.log), (L{{"Enabled", "Probe (EnableTracker)"},
                                {"Disabled", ""},
                                {"Enabled", "Probe (EnableTracker)"},
                                {"Disabled", ""}}));
  for (const auto& l : ctx.log->lines) {
    if (l.text == "Enabled") {
      EXPECT_EQ(l.level, fb::LogLevel::Info);
    }
  }
}

}  // namespace

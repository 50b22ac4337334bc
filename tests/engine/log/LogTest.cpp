/*
 * Turns values into log text and routes log lines by level to sinks in memory and on disk. The
 * calls on fb::Log are static, so one call reaches the sink behind ctx.log and every sink a test
 * has added. Tests therefore add a sink, log, and then read back what each sink or file received.
 */
#include "engine/log/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "tests/support/Recorder.h"
#include "tests/support/SceneTestContext.h"

namespace {

// `got` is filled while the parameter table is built, so the conversions run before any test body
// and the test only compares strings.
struct TextCase {
  std::string got, want;
};
class LogText : public ::testing::TestWithParam<TextCase> {};
TEST_P(LogText, prints_the_game_forms) { EXPECT_EQ(GetParam().got, GetParam().want); }

// A lone float prints just the digits needed to tell it from its neighbours (1 gives "1", a third
// gives "0.33333334"), while vector parts have two fixed decimals, so 2.345f becomes 2.35. The
// cast gives the null pointer a type for choosing the overload.
INSTANTIATE_TEST_SUITE_P(
    Log, LogText,
    ::testing::Values(TextCase{fb::ToText(true), "True"}, TextCase{fb::ToText(false), "False"},
                      TextCase{fb::ToText(1.0f), "1"}, TextCase{fb::ToText(0.1f), "0.1"},
                      TextCase{fb::ToText(2.5f), "2.5"}, TextCase{fb::ToText(-1500.0f), "-1500"},
                      TextCase{fb::ToText(1.0f / 3.0f), "0.33333334"}, TextCase{fb::ToText(7), "7"},
                      TextCase{fb::ToText(glm::vec3(1, 2.345f, -3)), "(1.00, 2.35, -3.00)"},
                      TextCase{fb::ToText(glm::vec2(0.5f, 10)), "(0.50, 10.00)"},
                      TextCase{fb::ToText(static_cast<const fb::Object*>(nullptr)), "null"}));

TEST(Log, levels_sinks_and_context) {
  fbtest::SceneTestContext ctx;
  ctx.LoadText(R"({"objects": [{"name": "Kid", "components": [{"type": "Recorder"}]}]})");
  auto* kid = ctx.Get<fbtest::Recorder>("Kid");
  auto second = std::make_shared<fb::MemorySink>();
  fb::Log::AddSink(second);
  fb::Log::Info("hello", kid);
  fb::Log::SetMinLevel(fb::LogLevel::Warning);
  fb::Log::Info("hidden");
  fb::Log::Warning("careful");
  fb::Log::Error("broken", ctx.Find("Kid"));
  fb::Log::RemoveSink(second);
  fb::Log::Error("only the first sink");
  // The first sink holds hello, careful, broken and the last error; the second was removed before
  // that one, so it has three. "hidden" fell below the minimum level and reached neither.
  ASSERT_EQ(ctx.log->lines.size(), 4u);
  EXPECT_EQ(second->lines.size(), 3u);
  // A component is named by its object plus its own type, whereas passing the object itself gives
  // "Kid (GameObject)".
  EXPECT_EQ(ctx.log->lines[0].context, "Kid (Recorder)");
  EXPECT_EQ(ctx.log->lines[0].level, fb::LogLevel::Info);
  EXPECT_EQ(ctx.log->lines[1].level, fb::LogLevel::Warning);
  EXPECT_EQ(ctx.log->lines[2].context, "Kid (GameObject)");
  EXPECT_EQ(ctx.log->Count("careful"), 1u);
  EXPECT_EQ(ctx.log->CountPrefix("only"), 1u);
  EXPECT_FALSE(ctx.log->Contains("hidden"));
}

TEST(Log, a_file_sink_writes_every_line) {
  const std::string path =
      ::testing::TempDir() + "/fusebox_log_" + std::to_string(getpid()) + ".txt";
  {
    // The block ends the context and the local handle before the file is read back.
    fbtest::SceneTestContext ctx;
    auto file = std::make_shared<fb::FileSink>(path);
    ASSERT_TRUE(file->ok());
    fb::Log::AddSink(file);
    fb::Log::Warning("to the file");
  }
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("warning"), std::string::npos);
  EXPECT_NE(text.str().find("to the file"), std::string::npos);
  std::remove(path.c_str());
  EXPECT_FALSE(fb::FileSink("/nonexistent/dir/log.txt").ok());
}

TEST(Log, a_file_sink_that_cannot_write_says_so_when_closed) {
  fbtest::SceneTestContext ctx;
  // /dev/full opens normally but refuses written bytes for lack of space, so ok() holds and the
  // failure surfaces at Close.
  auto file = std::make_shared<fb::FileSink>("/dev/full");
  ASSERT_TRUE(file->ok()) << file->openError();
  fb::Log::AddSink(file);
  fb::Log::Warning("nowhere to go");
  fb::Log::RemoveSink(file);
  std::string error;
  EXPECT_FALSE(file->Close(error));
  EXPECT_EQ(error, "cannot write the log file /dev/full: No space left on device");
}

TEST(Log, parses_level_names) {
  fb::LogLevel l = fb::LogLevel::Info;
  EXPECT_TRUE(fb::Log::ParseLevel("WARNING", l));
  EXPECT_EQ(l, fb::LogLevel::Warning);
  EXPECT_TRUE(fb::Log::ParseLevel("error", l));
  EXPECT_EQ(l, fb::LogLevel::Error);
  // An unknown name returns false and leaves `l` at the Error set by the call before.
  EXPECT_FALSE(fb::Log::ParseLevel("loud", l));
  EXPECT_EQ(l, fb::LogLevel::Error);
}

}  // namespace

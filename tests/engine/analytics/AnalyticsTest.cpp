#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/analytics/Analytics.h"
#include "tests/support/SceneTestContext.h"

using fb::Analytics;

namespace {
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}
}  // namespace

TEST(Analytics, notifications_are_info_lines_by_default) {
  fbtest::SceneTestContext ctx;
  Analytics::MatchStarted();
  Analytics::MatchFinished(1650);
  ASSERT_EQ(ctx.log->lines.size(), 2u);
  EXPECT_EQ(ctx.log->lines[0].level, fb::LogLevel::Info);
  EXPECT_EQ(ctx.log->lines[0].text, "Analytics: match started");
  EXPECT_EQ(ctx.log->lines[1].text, "Analytics: match finished, score 1650");
}

TEST(Analytics, a_file_gets_one_json_line_per_notification_appended) {
  fbtest::SceneTestContext ctx(0.5f);
  std::string path = ::testing::TempDir() + "fusebox_analytics_test.jsonl";
  std::remove(path.c_str());
  {
    std::ofstream seed(path);
    seed << "{\"event\":\"earlier\"}\n";
  }
  std::string error;
  ASSERT_TRUE(Analytics::SetFile(path, error)) << error;
  ctx.Step(2);  // the game clock of the last frame: 0.5
  Analytics::MatchStarted();
  Analytics::MatchFinished(-5);
  ASSERT_TRUE(Analytics::SetFile("", error));
  EXPECT_TRUE(Analytics::Close(error)) << error;
  Analytics::MatchStarted();  // no file any more: log only

  std::vector<std::string> lines = Lines(path);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "{\"event\":\"earlier\"}") << "appends, never truncates";
  EXPECT_EQ(lines[1], "{\"event\":\"match_started\",\"time\":0.5}");
  EXPECT_EQ(lines[2], "{\"event\":\"match_finished\",\"score\":-5,\"time\":0.5}");
  EXPECT_EQ(ctx.log->CountPrefix("Analytics: "), 3u);
  std::remove(path.c_str());
}

TEST(Analytics, an_unwritable_file_is_refused) {
  std::string error;
  EXPECT_FALSE(Analytics::SetFile("/nonexistent/dir/analytics.jsonl", error));
  EXPECT_EQ(error,
            "cannot write the analytics file /nonexistent/dir/analytics.jsonl: the folder "
            "/nonexistent/dir does not exist");
  EXPECT_TRUE(Analytics::Close(error)) << "nothing was opened, nothing failed";
}

// A full disk is not a success: the failed line is kept for Close, which names the file, and
// replacing the file does not lose it.
TEST(Analytics, a_failed_write_is_reported_by_close) {
  fbtest::SceneTestContext ctx;
  std::string error;
  ASSERT_TRUE(Analytics::SetFile("/dev/full", error)) << error;
  EXPECT_TRUE(Analytics::Healthy(error));
  Analytics::MatchStarted();
  EXPECT_FALSE(Analytics::Healthy(error));
  ASSERT_TRUE(Analytics::SetFile("", error));
  EXPECT_FALSE(Analytics::Close(error));
  EXPECT_EQ(error, "cannot write the analytics file /dev/full: No space left on device");
  EXPECT_TRUE(Analytics::Close(error)) << "reported once";
}

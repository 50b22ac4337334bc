// The report pictures lay their captions out by measuring them first, so the measure must be
// what the drawing covers: a caption measured shorter than it draws runs into the bars.
#include <gtest/gtest.h>

#include <string>

#include "app/headless/ReportPage.h"
#include "app/headless/SimReport.h"
#include "tests/support/ParamName.h"

namespace {

using fb::app::Picture;

struct CaptionCase {
  const char* name;
  std::string text;
  int scale;
};

class CaptionWidth : public ::testing::TestWithParam<CaptionCase> {};

// The rightmost inked column, plus one; 0 on a blank picture.
int InkedWidth(const Picture& p) {
  int right = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.rgb[(static_cast<size_t>(y) * p.width + x) * 3] > 0) right = std::max(right, x + 1);
  return right;
}

TEST_P(CaptionWidth, measure_covers_what_is_drawn) {
  const CaptionCase& c = GetParam();
  Picture pic(1400, 60, {0, 0, 0});
  pic.Text(0, 0, c.text, {1, 1, 1}, c.scale);
  const int drawn = InkedWidth(pic);
  const int measured = Picture::TextWidth(c.text, c.scale);
  EXPECT_GT(drawn, 0);
  // The measure includes the small gap after the last letter, never less than the ink.
  EXPECT_GE(measured, drawn);
  EXPECT_LE(measured, drawn + 2 * c.scale);
}

INSTANTIATE_TEST_SUITE_P(
    Report, CaptionWidth,
    ::testing::Values(CaptionCase{"count_of_a_thousand", "788 of 1000 won", 2},
                      CaptionCase{"wide_letters", "maniac / normal", 2},
                      CaptionCase{"figure", "100.0% (99.6-100.0)", 2},
                      CaptionCase{"heading", "Player as the maniac, normal: 1000 matches", 3}),
    fbtest::ParamName());

// The page stands alone and no text from a results file or a command line becomes markup.
TEST(ReportPage, is_self_contained_and_escapes_what_the_files_say) {
  fb::app::ReportCell cell{"kid", "normal", {}, {}};
  fb::app::MatchStats s;
  s.side = "kid", s.difficulty = "normal";
  s.events = {{fb::app::MatchEvent::Kind::Catch, 3, {1, 0, 1}, "Kid1"}};
  cell.matches = {s};
  cell.run.command = "fusebox sim --report '<img src=x onerror=alert(1)>'";
  cell.run.build = "0.1 #<b>";
  cell.run.scene = "Game2";
  fb::app::ReportMap map;
  map.walkable = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}};
  const fb::app::ReportPictures pictures = fb::app::DrawReportPictures({cell}, map);
  const std::string page = fb::app::ReportPage({cell}, map, pictures);
  EXPECT_EQ(page.find("<img src=x"), std::string::npos);
  EXPECT_NE(page.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.find("http"), std::string::npos) << "nothing fetched";
  EXPECT_NE(page.find("src=\"data:image/png;base64,"), std::string::npos);
  EXPECT_EQ(fb::app::Base64({'M', 'a'}), "TWE=");
  EXPECT_EQ(fb::app::Base64({'M', 'a', 'n'}), "TWFu");
}

}  // namespace

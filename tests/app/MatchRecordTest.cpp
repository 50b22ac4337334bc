// What the match record counts of stuck computer players: a computer kid walks into a pane of
// glass that the navigation mesh does not know about (the mesh runs straight through it), so
// its path leads into the pane again and again. Every time its stuck rule gives up the path, the
// record holds one stuck event naming the kid, as many as the kid's log lines say.
#include <gtest/gtest.h>

#include "app/headless/MatchRecord.h"
#include "game/ai/AIKid.h"
#include "game/core/GameController.h"
#include "tests/support/SceneTestContext.h"

namespace {

TEST(MatchRecord, counts_every_stuck_computer_kid_from_its_ai) {
  fbtest::SceneTestContext ctx(1.0f / 60.0f);
  ASSERT_TRUE(ctx.LoadFixture("app/fixtures/glass_wall.json"));
  ctx.Step(1);
  auto* gc = ctx.Get<fb::GameController>("Game");
  auto* ai = ctx.Get<fb::AIKid>("Kid");
  gc->gameStarted = true;
  ai->StartGame();  // no generators and no exits: the kid keeps heading for its marker
  fb::app::MatchRecord record;
  for (int f = 0; f < 60 * 10; ++f) {
    ctx.Step(1);
    record.Observe();
  }
  const int events = record.Count(fb::app::MatchEvent::Kind::Stuck);
  EXPECT_GE(events, 3) << "ten seconds against the pane";
  EXPECT_EQ(events, ai->stuckCount);
  EXPECT_EQ(static_cast<int>(ctx.log->Count("Stuck")), events);
  for (const fb::app::MatchEvent& e : record.events()) {
    if (e.kind != fb::app::MatchEvent::Kind::Stuck) continue;
    EXPECT_EQ(e.who, "Kid");
    EXPECT_LT(e.position.z, -1.7f) << "in front of the pane";
  }
}

}  // namespace

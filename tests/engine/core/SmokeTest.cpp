/*
 * Steps a one-object scene three frames and checks the object remains.
 */
#include <gtest/gtest.h>

#include "tests/support/SceneTestContext.h"

TEST(Smoke, empty_scene_runs) {
  fbtest::SceneTestContext ctx;
  ctx.LoadText(R"({"objects": [{"id": "a", "name": "A"}]})");
  ctx.Step(3);
  EXPECT_NE(ctx.Find("A"), nullptr);
}

/*
 * Checks that a fill image is emptied whenever its object becomes active, at load or later, and
 * that its amount is otherwise left alone.
 */
#include <gtest/gtest.h>

#include "engine/ui/Image.h"
#include "game/ui/FillingRegion.h"
#include "tests/support/SceneTestContext.h"

namespace {

TEST(FillingRegion, starts_empty_each_time_it_is_shown) {
  fbtest::SceneTestContext ctx;
  ASSERT_TRUE(ctx.LoadText(R"({"objects": [{"id": "ring", "name": "Ring", "components": [
    {"type": "Image", "fillAmount": 0.7}, {"type": "FillingRegion", "image": "@ring"}]}]})"));
  fb::Image* image = ctx.Get<fb::Image>("Ring");
  EXPECT_EQ(image->fillAmount, 0.0f);  // shown at load
  image->fillAmount = 0.6f;
  ctx.Step(2);
  EXPECT_EQ(image->fillAmount, 0.6f);  // the owner's value holds while shown
  ctx.Find("Ring")->SetActive(false);
  // Hiding keeps the amount; the reset comes with the next activation.
  EXPECT_EQ(image->fillAmount, 0.6f);
  ctx.Find("Ring")->SetActive(true);
  EXPECT_EQ(image->fillAmount, 0.0f);
}

}  // namespace

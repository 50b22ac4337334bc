#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/RenderScale.h"

#include "tests/support/ParamName.h"

using fb::render::RenderScale;

namespace {

constexpr float kTarget = 1.0f / 60.0f;

// A device whose frame costs `cpu` seconds plus `pixels` seconds at full scale, the pixels'
// share going with the square of the scale; shown at a 60 Hz refresh, so a frame that misses a
// refresh waits for the next one (as a browser's animation frames and a vsynced window do).
// `jitter` spreads each frame's work by up to that fraction either way.
struct Device {
  float cpu = 0.004f;
  float pixels = 0.0f;
  float jitter = 0.1f;
  std::mt19937 random{7};

  float Frame(float scale) {
    std::uniform_real_distribution<float> spread(1.0f - jitter, 1.0f + jitter);
    const float work = (cpu + pixels * scale * scale) * spread(random);
    return std::ceil(work / kTarget - 0.02f) * kTarget;
  }
};

struct Played {
  std::vector<float> frames;
  std::vector<float> scales;
  int changes = 0;
};

Played Play(RenderScale& rs, Device& d, int frames) {
  Played r;
  for (int i = 0; i < frames; ++i) {
    const float f = d.Frame(rs.scale());
    r.frames.push_back(f);
    r.scales.push_back(rs.scale());
    if (rs.Update(f)) ++r.changes;
  }
  return r;
}

float Quantile(std::vector<float> xs, float q) {
  std::sort(xs.begin(), xs.end());
  return xs[static_cast<size_t>(q * static_cast<float>(xs.size() - 1))];
}

// One device, made expensive for a spell and cheap again.
struct LoadCase {
  const char* name;
  float pixels;      // seconds of pixel work a frame at full scale, while expensive
  float floor;       // the controller's floor
  float settledMax;  // the scale it must have come down to (at most)
};

class RenderScaleLoad : public ::testing::TestWithParam<LoadCase> {};

// Pixels made expensive: the scale drops, the frame holds the refresh (median and p95 over the
// settled stretch), the scale stays at or above the floor and does not hunt; once the cost goes
// the scale climbs back to full.
TEST_P(RenderScaleLoad, drops_holds_the_frame_and_climbs_back_when_the_cost_goes) {
  const LoadCase& c = GetParam();
  RenderScale rs;
  rs.SetFloor(c.floor);
  Device d;
  const Played calm = Play(rs, d, 600);
  EXPECT_FLOAT_EQ(rs.scale(), 1.0f) << "cheap pixels must not lower the scale";
  EXPECT_EQ(calm.changes, 0);

  d.pixels = c.pixels;
  const Played busy = Play(rs, d, 60 * 60);
  EXPECT_LE(rs.scale(), c.settledMax);
  EXPECT_GE(*std::min_element(busy.scales.begin(), busy.scales.end()), c.floor);
  // Judged after the first two seconds (the way down).
  const std::vector<float> settled(busy.frames.begin() + 120, busy.frames.end());
  EXPECT_LE(Quantile(settled, 0.5f), kTarget * 1.05f) << "median frame";
  EXPECT_LE(Quantile(settled, 0.95f), 0.020f) << "95th percentile frame";
  // Trials of a step up are allowed, but ever rarer: not a change every second.
  EXPECT_LE(busy.changes, 20) << "the scale hunts";

  d.pixels = 0.0f;
  const Played after = Play(rs, d, 60 * 30);
  EXPECT_FLOAT_EQ(rs.scale(), 1.0f) << "the scale did not climb back within 30 s";
  EXPECT_LE(Quantile(after.frames, 0.5f), kTarget * 1.05f);
}

INSTANTIATE_TEST_SUITE_P(Pixels, RenderScaleLoad,
                         ::testing::Values(
                             // Twice the budget at full scale: about 0.7 holds it.
                             LoadCase{"twice_the_budget", 0.030f, 0.3f, 0.75f},
                             // Four times: about 0.45.
                             LoadCase{"four_times_the_budget", 0.060f, 0.3f, 0.5f},
                             // A phone at three device pixels per CSS pixel: nine times the
                             // pixels of one, the floor near one.
                             LoadCase{"phone_at_three_times", 0.110f, 0.31f, 0.4f}),
                         fbtest::ParamName());

TEST(RenderScale, a_cost_beyond_the_floor_stays_at_the_floor_without_hunting) {
  RenderScale rs;
  rs.SetFloor(0.5f);
  Device d;
  d.pixels = 0.2f;  // over budget even at the floor
  const Played r = Play(rs, d, 60 * 30);
  EXPECT_FLOAT_EQ(rs.scale(), 0.5f);
  EXPECT_LE(r.changes, 5) << "it reached the floor and stayed";
}

TEST(RenderScale, stalls_and_loading_frames_do_not_lower_it) {
  RenderScale rs;
  rs.SetFloor(0.3f);
  for (int i = 0; i < 600; ++i) rs.Update(i % 3 == 0 ? 0.5f : kTarget);
  EXPECT_FLOAT_EQ(rs.scale(), 1.0f);
  // A single slow frame in each window is outvoted by the window's median.
  for (int i = 0; i < 600; ++i) rs.Update(i % 12 == 0 ? 0.1f : kTarget);
  EXPECT_FLOAT_EQ(rs.scale(), 1.0f);
}

TEST(RenderScale, a_pinned_scale_holds_whatever_the_frame_time_and_unpinning_resumes) {
  RenderScale rs;
  rs.SetFloor(0.4f);
  rs.Pin(0.6f);
  for (int i = 0; i < 600; ++i) EXPECT_FALSE(rs.Update(0.05f));
  EXPECT_FLOAT_EQ(rs.scale(), 0.6f);
  // A pin may go below the automatic floor (a benchmark's choice), not below the lowest scale.
  rs.Pin(0.1f);
  EXPECT_FLOAT_EQ(rs.scale(), RenderScale::kLowestScale);
  rs.Pin(0.0f);
  EXPECT_FALSE(rs.pinned());
  EXPECT_FLOAT_EQ(rs.scale(), 0.4f) << "unpinned below the floor: raised to it";
  for (int i = 0; i < 60 * 10; ++i) rs.Update(kTarget);
  EXPECT_GT(rs.scale(), 0.4f) << "automatic again: it climbs";
}

TEST(RenderScale, a_climb_that_fails_makes_the_next_wait_longer_and_one_that_holds_shorter) {
  RenderScale rs;
  rs.SetFloor(0.3f);
  Device d;
  d.jitter = 0.0f;
  d.pixels = 0.030f;
  Play(rs, d, 60 * 20);
  EXPECT_GT(rs.calmWindows(), RenderScale::kCalmWindows) << "failed trials back off";
  d.pixels = 0.0f;
  Play(rs, d, 60 * 30);
  EXPECT_EQ(rs.calmWindows(), RenderScale::kCalmWindows) << "climbs that held restore the wait";
}

struct FloorCase {
  const char* name;
  int width, height;
  float floor;
};
class RenderScaleFloor : public ::testing::TestWithParam<FloorCase> {};

TEST_P(RenderScaleFloor, keeps_the_shorter_side_near_a_phone_width) {
  const FloorCase& c = GetParam();
  EXPECT_NEAR(RenderScale::FloorFor(c.width, c.height), c.floor, 0.002f);
}

INSTANTIATE_TEST_SUITE_P(Screens, RenderScaleFloor,
                         ::testing::Values(FloorCase{"phone_at_3x", 1170, 2532, 0.3077f},
                                           FloorCase{"phone_at_1x", 390, 844, 0.9231f},
                                           FloorCase{"small_window", 300, 200, 1.0f},
                                           FloorCase{"desktop_720p", 1280, 720, 0.5f},
                                           FloorCase{"wide_4k", 3840, 2160, 0.25f},
                                           FloorCase{"zero_size", 0, 0, 1.0f}),
                         fbtest::ParamName());

TEST(RenderScale, scaled_sizes_round_and_never_reach_zero) {
  int w = 0, h = 0;
  RenderScale::ScaledSize(1170, 2532, 0.5f, w, h);
  EXPECT_EQ(w, 585);
  EXPECT_EQ(h, 1266);
  RenderScale::ScaledSize(1, 1, 0.25f, w, h);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
}

}  // namespace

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

// A device slow on every frame, however slow, is pixels and not stalls: the scale comes down to
// the floor within a few seconds of its frames and stays there; once the cost goes it climbs back.
struct SlowCase {
  const char* name;
  float target;         // the frame time held, seconds
  float pixels;         // seconds of pixel work a frame at full scale
  float withinSeconds;  // the floor reached within this much of the device's time
};

class RenderScaleSlow : public ::testing::TestWithParam<SlowCase> {};

TEST_P(RenderScaleSlow, every_frame_slow_reaches_the_floor_quickly_and_climbs_back_when_cheap) {
  const SlowCase& c = GetParam();
  RenderScale rs;
  rs.targetSeconds = c.target;
  rs.SetFloor(0.31f);
  float elapsed = 0.0f;
  float min = 1.0f;
  while (elapsed < c.withinSeconds && rs.scale() > rs.floor()) {
    // Unlocked from any refresh: the frame takes what its work takes.
    const float f = 0.004f + c.pixels * rs.scale() * rs.scale();
    elapsed += f;
    rs.Update(f);
    min = std::min(min, rs.scale());
  }
  EXPECT_FLOAT_EQ(rs.scale(), rs.floor()) << "after " << elapsed << " s of frames";
  for (int i = 0; i < 200; ++i) {
    rs.Update(0.004f + c.pixels * rs.scale() * rs.scale());
    min = std::min(min, rs.scale());
  }
  EXPECT_GE(min, rs.floor());
  EXPECT_FLOAT_EQ(rs.scale(), rs.floor()) << "still over the budget at the floor: it stays";
  for (int i = 0; i < 3000 && rs.scale() < 1.0f; ++i) rs.Update(0.004f);
  EXPECT_FLOAT_EQ(rs.scale(), 1.0f) << "cheap again: it climbs back";
}

INSTANTIATE_TEST_SUITE_P(Devices, RenderScaleSlow,
                         ::testing::Values(
                             // Software GL at a phone's full resolution: half a second a frame.
                             SlowCase{"half_a_second_a_frame", 1.0f / 60.0f, 0.5f, 6.0f},
                             // Beyond any stall's length: two seconds a frame.
                             SlowCase{"two_seconds_a_frame", 1.0f / 60.0f, 2.0f, 20.0f},
                             // A loose budget (a test's on a slow machine) and two seconds a frame,
                             // beyond four of its targets.
                             SlowCase{"loose_budget_two_seconds_a_frame", 0.15f, 2.0f, 20.0f},
                             // Just past a stall's length.
                             SlowCase{"just_past_a_stall", 1.0f / 60.0f, 0.3f, 4.0f}),
                         fbtest::ParamName());

// Frame times that must leave the scale where it is: stalls among frames on time, and frames
// between calm and late (the hysteresis band).
struct HoldCase {
  const char* name;
  float (*frame)(int i);  // the i-th frame's time, seconds
  float start;            // the scale held (pinned there and let go before the frames)
};

class RenderScaleHold : public ::testing::TestWithParam<HoldCase> {};

TEST_P(RenderScaleHold, the_scale_does_not_move_wherever_the_windows_begin) {
  const HoldCase& c = GetParam();
  for (int phase = 0; phase < RenderScale::kWindowFrames; ++phase) {
    RenderScale rs;
    rs.SetFloor(0.3f);
    rs.Pin(c.start);
    rs.Pin(0.0f);
    int changes = 0;
    for (int i = 0; i < 60 * 60; ++i)
      if (rs.Update(c.frame(i + phase))) ++changes;
    EXPECT_EQ(changes, 0) << "frames shifted by " << phase;
    EXPECT_FLOAT_EQ(rs.scale(), c.start) << "frames shifted by " << phase;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, RenderScaleHold,
    ::testing::Values(
        // One stall of a second every two seconds.
        HoldCase{"a_lone_stall_every_two_seconds",
                 [](int i) { return i % 120 == 60 ? 1.0f : kTarget; }, 1.0f},
        // A scene reload: three long frames in a row, once.
        HoldCase{"three_loading_frames_in_a_row",
                 [](int i) { return i >= 100 && i < 103 ? 0.6f : kTarget; }, 1.0f},
        // A tab that was hidden for a minute.
        HoldCase{"a_minute_away", [](int i) { return i == 300 ? 60.0f : kTarget; }, 1.0f},
        // Between calm (1.08 targets) and late (1.15): neither down nor up.
        HoldCase{"between_calm_and_late", [](int) { return kTarget * 1.11f; }, 0.6f},
        // The same band with a stall in every other window: still nothing.
        HoldCase{"between_calm_and_late_with_stalls",
                 [](int i) { return i % 24 == 5 ? 0.8f : kTarget * 1.11f; }, 0.6f}),
    fbtest::ParamName());

TEST(RenderScale, stalls_do_not_hold_back_a_climb) {
  RenderScale rs;
  rs.SetFloor(0.3f);
  rs.Pin(0.4f);
  rs.Pin(0.0f);
  // A stall in every window, the other frames well within the budget.
  for (int i = 0; i < 60 * 30; ++i) rs.Update(i % 12 == 3 ? 0.7f : 0.008f);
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

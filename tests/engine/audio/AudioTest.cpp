// Sound: the heartbeat's pace by distance, the synthesized sounds, and the real mixer rendered to
// a file through SDL's disk audio driver, where the heartbeat must be heard quickening.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio/Audio.h"
#include "engine/audio/Heartbeat.h"
#include "engine/audio/Synth.h"

using fb::audio::Audio;
using fb::audio::Heartbeat;
using fb::audio::Sound;

namespace {

struct PaceCase {
  float distance;
  float interval;  // 0: no beat
};
class HeartbeatPaceTest : public ::testing::TestWithParam<PaceCase> {};

}  // namespace

// Defaults: quiet beyond 18 units, 1.2 s at 18, 0.35 s at 2 and closer, straight in between.
TEST_P(HeartbeatPaceTest, interval_follows_the_distance) {
  Heartbeat h;
  EXPECT_NEAR(h.Interval(GetParam().distance), GetParam().interval, 1e-4f)
      << "at " << GetParam().distance;
}
INSTANTIATE_TEST_SUITE_P(
    Edges, HeartbeatPaceTest,
    ::testing::Values(PaceCase{18.001f, 0.0f}, PaceCase{18.0f, 1.2f}, PaceCase{10.0f, 0.775f},
                      PaceCase{2.0f, 0.35f}, PaceCase{0.0f, 0.35f},
                      PaceCase{std::numeric_limits<float>::infinity(), 0.0f},
                      PaceCase{std::numeric_limits<float>::quiet_NaN(), 0.0f}));

TEST(HeartbeatTest, beats_at_once_then_at_its_pace_and_falls_quiet_when_the_danger_leaves) {
  Heartbeat h;
  const float dt = 0.01f;
  EXPECT_FALSE(h.Tick(dt, 30.0f));
  EXPECT_TRUE(h.Tick(dt, 2.0f)) << "the first beat comes when the danger arrives";
  // 3.5 s at 0.35 s a beat: each beat one frame after its interval has passed at the latest.
  int beats = 0, last = 0;
  for (int i = 1; i <= 350; ++i)
    if (h.Tick(dt, 2.0f)) {
      EXPECT_GE((i - last) * dt, 0.35f - 1e-4f) << "beat " << beats;
      EXPECT_LE((i - last) * dt, 0.36f + 1e-4f) << "beat " << beats;
      last = i;
      ++beats;
    }
  EXPECT_GE(beats, 9);
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(h.Tick(dt, 25.0f));
  EXPECT_TRUE(h.Tick(dt, 17.0f)) << "a danger that comes back starts a new pulse at once";
}

TEST(HeartbeatTest, a_nearer_danger_shortens_the_wait_already_running) {
  Heartbeat h;
  ASSERT_TRUE(h.Tick(0.01f, 18.0f));
  for (int i = 0; i < 40; ++i) ASSERT_FALSE(h.Tick(0.01f, 18.0f));  // 0.4 s into a 1.2 s wait
  EXPECT_TRUE(h.Tick(0.01f, 2.0f)) << "0.41 s since the last beat is past the near pace of 0.35 s";
}

TEST(SynthTest, every_sound_is_short_audible_and_the_same_every_time) {
  for (int i = 0; i < fb::audio::kSoundCount; ++i) {
    const auto s = static_cast<Sound>(i);
    std::vector<int16_t> a = fb::audio::Synthesize(s, 22050), b = fb::audio::Synthesize(s, 22050);
    ASSERT_FALSE(a.empty()) << "sound " << i;
    EXPECT_EQ(a, b) << "sound " << i;
    EXPECT_LE(a.size(), 22050u * 2) << "sound " << i << " is longer than 2 s";
    int peak = 0;
    for (int16_t v : a) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_GT(peak, 3000) << "sound " << i << " is too quiet to hear";
  }
  // Short enough that two beats do not overlap at the fastest pace.
  EXPECT_LT(fb::audio::Synthesize(Sound::Heartbeat, 44100).size(), 44100u * 2 / 10);
}

TEST(SynthTest, the_repair_hum_loops_without_a_click) {
  std::vector<int16_t> hum = fb::audio::Synthesize(Sound::RepairHum, 44100);
  ASSERT_GT(hum.size(), 2u);
  int largestStep = 0;
  for (size_t i = 1; i < hum.size(); ++i)
    largestStep = std::max(largestStep, std::abs(hum[i] - hum[i - 1]));
  // Going from the last sample back to the first is no bigger a step than any inside the sound.
  EXPECT_LE(std::abs(hum.front() - hum.back()), largestStep);
}

namespace {

// Starts of the loud stretches in interleaved stereo 16-bit samples, in seconds: a start needs
// 0.1 s of quiet before it, so a heartbeat's "lub-dub" counts once.
std::vector<double> Onsets(const std::vector<int16_t>& stereo, int rate) {
  std::vector<double> out;
  const size_t frames = stereo.size() / 2;
  const size_t window = static_cast<size_t>(rate) / 200;  // 5 ms
  double lastLoud = -1.0;
  for (size_t f = 0; f + window <= frames; f += window) {
    int peak = 0;
    for (size_t k = f; k < f + window; ++k)
      peak = std::max(peak, std::abs(static_cast<int>(stereo[2 * k])));
    const double t = static_cast<double>(f) / rate;
    if (peak > 4000) {
      if (lastLoud < 0 || t - lastLoud > 0.1) out.push_back(t);
      lastLoud = t;
    }
  }
  return out;
}

}  // namespace

TEST(AudioMixerTest, the_heartbeat_heard_through_the_mixer_quickens_as_the_maniac_nears) {
  const std::string file = (std::filesystem::temp_directory_path() /
                            ("fusebox-audio-" + std::to_string(::getpid()) + ".raw"))
                               .string();
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  Audio audio;
  std::string error;
  ASSERT_TRUE(audio.Open(error)) << error;
  audio.SetVolume(1.0f);

  // The maniac stands 17 units away for 3 s, then 2 units away for 2 s; a frame loop ticks the
  // heart. Time is the mixer's own clock, so a busy machine that starves the audio thread does
  // not bend the beats heard.
  Heartbeat heart;
  double last = 0;
  const auto wallStart = std::chrono::steady_clock::now();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double t = static_cast<double>(audio.framesMixed()) / Audio::kRate;
    if (t > 5.0) break;
    ASSERT_LT(std::chrono::steady_clock::now() - wallStart, std::chrono::seconds(60))
        << "the mixer stopped";
    const float dt = static_cast<float>(t - last);
    last = t;
    if (heart.Tick(dt, t < 3.0 ? 17.0f : 2.0f)) audio.Play(Sound::Heartbeat);
  }
  audio.Close();
  ::unsetenv("SDL_AUDIODRIVER");
  ::unsetenv("SDL_DISKAUDIOFILE");

  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << "the disk driver wrote nothing to " << file;
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::filesystem::remove(file);
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  ASSERT_GT(samples.size(), static_cast<size_t>(Audio::kRate) * 2 * 3)
      << "less than 3 s of audio came out";

  std::vector<double> beats = Onsets(samples, Audio::kRate);
  ASSERT_GE(beats.size(), 6u) << "too few beats heard";
  std::vector<double> gaps;
  for (size_t i = 1; i < beats.size(); ++i) gaps.push_back(beats[i] - beats[i - 1]);
  const double farPace = heart.Interval(17.0f), nearPace = heart.Interval(2.0f);
  // The first gaps are the far pace, the last ones the near pace (a mixer buffer of jitter).
  EXPECT_NEAR(gaps.front(), farPace, 0.08) << "far beats " << gaps.front() << " s apart";
  EXPECT_NEAR(gaps.back(), nearPace, 0.08) << "near beats " << gaps.back() << " s apart";
  EXPECT_LT(gaps.back(), 0.5 * gaps.front());
}

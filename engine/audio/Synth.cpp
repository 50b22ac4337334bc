#include "engine/audio/Synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace fb::audio {

namespace {

constexpr double kTau = 6.283185307179586;

struct Buffer {
  int rate;
  std::vector<double> s;
  explicit Buffer(int r, double seconds) : rate(r), s(static_cast<size_t>(seconds * r), 0.0) {}
  // A sine from `f0` gliding to `f1` Hz, starting at `at` seconds, with a quick attack and an
  // exponential decay of time constant `decay` seconds.
  void Tone(double at, double length, double f0, double f1, double gain, double decay) {
    const size_t start = static_cast<size_t>(at * rate), n = static_cast<size_t>(length * rate);
    double phase = 0;
    for (size_t i = 0; i < n && start + i < s.size(); ++i) {
      const double t = static_cast<double>(i) / rate;
      const double f = f0 + (f1 - f0) * (t / length);
      phase += kTau * f / rate;
      const double attack = std::min(1.0, t / 0.004);
      // A short fade at the very end so no tone stops on a click.
      const double release = std::min(1.0, (length - t) / 0.006);
      s[start + i] += gain * attack * release * std::exp(-t / decay) * std::sin(phase);
    }
  }
  void Noise(double at, double length, double gain, double decay, uint32_t seed) {
    const size_t start = static_cast<size_t>(at * rate), n = static_cast<size_t>(length * rate);
    uint32_t x = seed;
    double low = 0;
    for (size_t i = 0; i < n && start + i < s.size(); ++i) {
      x = x * 1664525u + 1013904223u;
      const double white = static_cast<double>(x >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
      low += (white - low) * 0.2;  // a dull crash, not a hiss
      const double t = static_cast<double>(i) / rate;
      s[start + i] += gain * std::exp(-t / decay) * std::min(1.0, (length - t) / 0.006) * low;
    }
  }
  std::vector<int16_t> Pcm() const {
    std::vector<int16_t> out(s.size());
    for (size_t i = 0; i < s.size(); ++i)
      out[i] = static_cast<int16_t>(std::lround(std::clamp(s[i], -1.0, 1.0) * 32000.0));
    return out;
  }
};

}  // namespace

std::vector<int16_t> Synthesize(Sound sound, int rate) {
  rate = std::clamp(rate, 8000, 192000);
  switch (sound) {
    case Sound::Heartbeat: {
      Buffer b(rate, 0.19);
      b.Tone(0.0, 0.07, 70, 50, 0.9, 0.03);
      b.Tone(0.12, 0.07, 62, 45, 0.7, 0.03);
      return b.Pcm();
    }
    case Sound::KidNear: {
      Buffer b(rate, 0.12);
      b.Tone(0.0, 0.035, 1500, 1400, 0.35, 0.015);
      b.Tone(0.07, 0.035, 1700, 1600, 0.3, 0.015);
      return b.Pcm();
    }
    case Sound::RepairHum: {
      // Whole periods of 100 Hz and its harmonics fit the loop exactly, so it loops seamlessly.
      Buffer b(rate, 0.5);
      for (size_t i = 0; i < b.s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        b.s[i] = 0.16 * std::sin(kTau * 100 * t) + 0.08 * std::sin(kTau * 200 * t) +
                 0.05 * std::sin(kTau * 300 * t) + 0.03 * std::sin(kTau * 500 * t);
      }
      return b.Pcm();
    }
    case Sound::Catch: {
      Buffer b(rate, 0.6);
      b.Noise(0.0, 0.5, 0.8, 0.12, 7);
      b.Tone(0.0, 0.45, 220, 70, 0.5, 0.15);
      return b.Pcm();
    }
    case Sound::CageRelease: {
      Buffer b(rate, 0.6);
      b.Tone(0.0, 0.3, 523, 523, 0.35, 0.2);
      b.Tone(0.12, 0.3, 659, 659, 0.35, 0.2);
      b.Tone(0.24, 0.35, 784, 784, 0.35, 0.25);
      return b.Pcm();
    }
    case Sound::ExitsOpen: {
      Buffer b(rate, 0.9);
      for (int i = 0; i < 4; ++i)
        b.Tone(0.1 * i, 0.5, 392.0 * std::pow(2.0, (i * 4 % 12) / 12.0), 392.0, 0.25, 0.3);
      b.Tone(0.4, 0.5, 784, 784, 0.3, 0.35);
      return b.Pcm();
    }
    case Sound::Win: {
      Buffer b(rate, 1.3);
      const double notes[] = {523.3, 659.3, 784.0, 1046.5};
      for (int i = 0; i < 4; ++i) b.Tone(0.15 * i, 0.7, notes[i], notes[i], 0.3, 0.4);
      return b.Pcm();
    }
    case Sound::Loss: {
      Buffer b(rate, 1.4);
      const double notes[] = {392.0, 311.1, 261.6, 196.0};
      for (int i = 0; i < 4; ++i) b.Tone(0.22 * i, 0.6, notes[i], notes[i] * 0.98, 0.3, 0.35);
      return b.Pcm();
    }
    case Sound::Click: {
      Buffer b(rate, 0.03);
      b.Tone(0.0, 0.03, 1800, 1200, 0.3, 0.008);
      return b.Pcm();
    }
  }
  return {};
}

}  // namespace fb::audio

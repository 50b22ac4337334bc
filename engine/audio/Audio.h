#pragma once
// Audio: the game's sounds through SDL2_mixer: one-shot effects and looping sounds on a stereo
// 16-bit device. Only the window opens one; headless runs never construct it. Every call is
// safe (and silent) when the device is not open.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/Synth.h"

struct Mix_Chunk;

namespace fb::audio {

class Audio {
 public:
  static constexpr int kRate = 44100;  // samples per second per channel

  Audio() = default;
  ~Audio();
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  // Opens SDL's audio subsystem and the default device, and synthesizes every sound. False with
  // a reason when there is no device; the game then plays silent.
  bool Open(std::string& error);
  void Close();

  // Starts `sound` once on a free mixer channel (none free: the oldest effect is cut).
  void Play(Sound sound);
  // Starts or stops `sound` looping on its own channel; starting a running loop does nothing.
  void Loop(Sound sound, bool on);
  bool looping(Sound sound) const { return _loopChannel[static_cast<size_t>(sound)] >= 0; }
  // Volume of every channel [Limit: 0..1]; 0 is silence.
  void SetVolume(float volume);
  // Sample frames the mixer has produced since Open: the sound's own clock (it runs with the
  // device, not with the game's frames). Safe from any thread.
  long long framesMixed() const { return _framesMixed.load(); }

 private:
  bool _open = false;
  bool _subsystem = false;
  std::array<std::vector<int16_t>, kSoundCount>
      _pcm{};  // interleaved stereo; the chunks point into it
  std::array<Mix_Chunk*, kSoundCount> _chunks{};
  std::array<int, kSoundCount> _loopChannel{};
  std::atomic<long long> _framesMixed{0};
};

}  // namespace fb::audio

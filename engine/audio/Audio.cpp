#include "engine/audio/Audio.h"

#include <algorithm>
#include <cmath>

#include <SDL.h>
#include <SDL_mixer.h>

namespace fb::audio {

namespace {
constexpr int kChannels = 16;
// Channel 0 upwards stays free for effects; looping sounds take channels from the top down.
constexpr int kLoopChannels = 2;
}  // namespace

Audio::~Audio() { Close(); }

bool Audio::Open(std::string& error) {
  if (_open) return true;
  _loopChannel.fill(-1);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = std::string("no sound: ") + SDL_GetError();
    return false;
  }
  _subsystem = true;
  // No format changes allowed: SDL converts for the device, so the chunks below are in our format.
  if (Mix_OpenAudioDevice(kRate, AUDIO_S16SYS, 2, 1024, nullptr, 0) != 0) {
    error = std::string("no sound: ") + Mix_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    _subsystem = false;
    return false;
  }
  _framesMixed = 0;
  // Runs on the audio thread after each mix: counts what was produced (stereo 16-bit frames).
  Mix_SetPostMix(
      [](void* self, Uint8*, int bytes) {
        static_cast<Audio*>(self)->_framesMixed += bytes / static_cast<int>(2 * sizeof(int16_t));
      },
      this);
  Mix_AllocateChannels(kChannels);
  Mix_ReserveChannels(0);
  for (int i = 0; i < kSoundCount; ++i) {
    std::vector<int16_t> mono = Synthesize(static_cast<Sound>(i), kRate);
    std::vector<int16_t>& stereo = _pcm[static_cast<size_t>(i)];
    stereo.resize(mono.size() * 2);
    for (size_t k = 0; k < mono.size(); ++k) stereo[2 * k] = stereo[2 * k + 1] = mono[k];
    _chunks[static_cast<size_t>(i)] =
        Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(stereo.data()),
                          static_cast<Uint32>(stereo.size() * sizeof(int16_t)));
  }
  _open = true;
  return true;
}

void Audio::Close() {
  if (_open) {
    Mix_HaltChannel(-1);
    Mix_SetPostMix(nullptr, nullptr);
    for (Mix_Chunk*& c : _chunks) {
      if (c) Mix_FreeChunk(c);
      c = nullptr;
    }
    Mix_CloseAudio();
    _open = false;
  }
  if (_subsystem) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    _subsystem = false;
  }
  _loopChannel.fill(-1);
}

void Audio::Play(Sound sound) {
  if (!_open) return;
  Mix_Chunk* c = _chunks[static_cast<size_t>(sound)];
  if (!c) return;
  // Effects use the channels below the loops; with all busy, cut the one playing longest.
  const int lastEffect = kChannels - kLoopChannels - 1;
  int channel = -1;
  for (int ch = 0; ch <= lastEffect && channel < 0; ++ch)
    if (!Mix_Playing(ch)) channel = ch;
  if (channel < 0) {
    channel = 0;
    Mix_HaltChannel(channel);
  }
  Mix_PlayChannel(channel, c, 0);
}

void Audio::Loop(Sound sound, bool on) {
  if (!_open) return;
  int& channel = _loopChannel[static_cast<size_t>(sound)];
  if (!on) {
    if (channel >= 0) Mix_FadeOutChannel(channel, 120);
    channel = -1;
    return;
  }
  if (channel >= 0) return;
  for (int ch = kChannels - 1; ch >= kChannels - kLoopChannels; --ch) {
    if (std::find(_loopChannel.begin(), _loopChannel.end(), ch) != _loopChannel.end()) continue;
    Mix_HaltChannel(ch);  // a loop fading out there
    if (Mix_FadeInChannel(ch, _chunks[static_cast<size_t>(sound)], -1, 80) >= 0) channel = ch;
    return;
  }
}

void Audio::SetVolume(float volume) {
  if (!_open) return;
  const float v = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
  Mix_Volume(-1, static_cast<int>(std::lround(v * MIX_MAX_VOLUME)));
}

}  // namespace fb::audio

#pragma once
// Synth: the game's sounds, made from sine waves and noise at start (no sound files to ship).
// Every sound is mono 16-bit PCM at the given rate; the same arguments give the same samples.
#include <cstdint>
#include <vector>

namespace fb::audio {

enum class Sound {
  Heartbeat,    // the kid's heart as the maniac comes near: a low "lub-dub", under 0.2 s
  KidNear,      // the maniac's cue that a kid is close: a short high double tick
  RepairHum,    // a generator under repair: a buzzing hum that loops without a click
  Catch,        // a kid is caught: a falling crash
  CageRelease,  // a caged kid is free: a rising chime
  ExitsOpen,    // the exits open: a bright fanfare
  Win,          // the player won: a major arpeggio
  Loss,         // the player lost: a falling minor line
  Click,        // a button
};
constexpr int kSoundCount = 9;

// The samples of `sound` at `rate` samples per second [Limit: 8000..192000].
std::vector<int16_t> Synthesize(Sound sound, int rate);

}  // namespace fb::audio

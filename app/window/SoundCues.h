#pragma once
// SoundCues: the match heard through the window's Audio: the heartbeat (kid side) or the cue of
// a near kid (maniac side), the hum at a generator, and a sound for each moment of the match.
#include "app/headless/MatchWatch.h"
#include "engine/audio/Audio.h"
#include "engine/audio/Heartbeat.h"

namespace fb::app {

class SoundCues {
 public:
  SoundCues();
  // Once a frame after the game ran, with that frame's time in seconds.
  void Update(const MatchView& view, const MatchMoments& moments, float dt, audio::Audio& audio);
  // Stops the looping sounds (pause, quit).
  void Silence(audio::Audio& audio);

 private:
  audio::Heartbeat _heart;
  audio::Heartbeat _kidNear;
};

}  // namespace fb::app

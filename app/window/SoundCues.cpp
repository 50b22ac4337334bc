/*
 * Turns one frame of the match into sound: moments play once, two distance-driven beats are split
 * by the player's side, and a hum follows the player's stay at a generator.
 */
#include "app/window/SoundCues.h"

namespace fb::app {

SoundCues::SoundCues() {
  // The hunter hears a kid only when it is close enough to chase.
  _kidNear.farDistance = 8.0f;
  _kidNear.nearDistance = 1.5f;
  _kidNear.slowInterval = 0.9f;
  _kidNear.fastInterval = 0.3f;
}

void SoundCues::Update(const MatchView& v, const MatchMoments& m, float dt, audio::Audio& audio) {
  using audio::Sound;
  if (m.catchMade) audio.Play(Sound::Catch);
  if (m.released) audio.Play(Sound::CageRelease);
  if (m.exitsOpened) audio.Play(Sound::ExitsOpen);
  if (m.won) audio.Play(Sound::Win);
  if (m.lost) audio.Play(Sound::Loss);

  // Both beats tick every frame, but only the one for the player's side gets the real distance,
  // and neither does while not playing.
  const float far = std::numeric_limits<float>::infinity();
  if (_heart.Tick(dt, v.playing && !v.playerIsManiac ? v.dangerDistance : far))
    audio.Play(Sound::Heartbeat);
  if (_kidNear.Tick(dt, v.playing && v.playerIsManiac ? v.dangerDistance : far))
    audio.Play(Sound::KidNear);
  audio.Loop(Sound::RepairHum, v.playing && v.playerAtGenerator);
}

void SoundCues::Silence(audio::Audio& audio) {
  audio.Loop(audio::Sound::RepairHum, false);
  _heart.Reset();
  _kidNear.Reset();
}

}  // namespace fb::app

#pragma once
// Heartbeat: when the next beat of a pulse is due, from how near the danger is. Far away there is
// no beat; inside `farDistance` the beat starts slow and quickens steadily to its fastest at
// `nearDistance` and closer. No audio device needed: the caller plays the sound.
namespace fb::audio {

class Heartbeat {
 public:
  float farDistance = 18.0f;   // world units; beyond it the heart is quiet
  float nearDistance = 2.0f;   // world units; at or inside it the fastest beat
  float slowInterval = 1.2f;   // seconds between beats at farDistance
  float fastInterval = 0.35f;  // seconds between beats at nearDistance

  // Seconds between beats at `distance`; 0 when there is no beat (beyond farDistance, or a
  // distance that is not a number).
  float Interval(float distance) const;
  // Advances by `dt` seconds with the danger at `distance`; true when a beat should sound now.
  // The first beat comes at once when the danger arrives; a nearer danger shortens the wait
  // already running, so the pulse quickens without a gap.
  bool Tick(float dt, float distance);
  void Reset() { _sinceBeat = -1.0f; }

 private:
  float _sinceBeat = -1.0f;  // seconds since the last beat; negative: quiet
};

}  // namespace fb::audio

#pragma once
// Animator: parameters of an animation state machine, by the id of their name.
//
// Triggers, booleans, layer weights and playback speed drive the procedural poses of the
// primitive models (engine/render draws them). Headless it still runs and keeps a record of
// every parameter set, with the game time, so that tests can see what the game asked for.
//
// Models and what they understand:
//   Character  layers "Base" (0) and "Hit" (1). Bool "Run" switches Idle <-> Run; trigger "Death"
//              falls (and stays down); trigger "Idle" stands up again from anything; trigger "Hit"
//              plays one strike on the "Hit" layer (seen in proportion to that layer's weight).
//   Gate       layer "Base". Trigger "Open" swings the gate open; it stays open. `onOpened` runs
//              once, in the LateUpdate in which the swing completes (the scene takes the gate's
//              solid part out of the way there).
//   None       keeps parameters only.
// The machine advances in LateUpdate (after game code and sequences of the frame have set their
// parameters), by the frame time times `speed`. Triggers a model understands are consumed when
// it acts on them, in the order they were set; others stay set until ResetTrigger.
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/event/SceneEvent.h"

namespace fb {

class Animator : public Behaviour {
 public:
  enum class Model { Character, Gate, None };
  Model model = Model::Character;
  // Gate: raised when the opening swing completes.
  SceneEvent<> onOpened;

  enum class State { Idle, Run, Death, Closed, Open };

  // The id of a parameter name: 32-bit FNV-1a of its UTF-8 bytes, the same everywhere.
  static int StringToHash(const std::string& name);

  void SetTrigger(int id);
  void ResetTrigger(int id);
  bool IsTriggerSet(int id) const;
  void SetBool(int id, bool value);
  bool GetBool(int id) const;
  // Index of the layer of that name ("Base" is 0, "Hit" is 1 on characters); -1 when none.
  int GetLayerIndex(const std::string& name) const;
  // Weight in [0, 1] (clamped); an index outside the model's layers does nothing.
  void SetLayerWeight(int layer, float weight);
  // 1 for the base layer unless set; 0 for an unknown index.
  float GetLayerWeight(int layer) const;
  // Playback speed multiplier (>= 0 in practice; a negative value is treated as 0 when advancing).
  float speed() const { return _speed; }
  void SetSpeed(float s);

  // What was set, in order (triggers, bools, layer weights, speed).
  struct Record {
    enum Kind { Trigger, Bool, LayerWeight, Speed } kind;
    int id;       // parameter id, or the layer index
    float value;  // bool as 0/1, weight or speed
    float time;   // Time::time when set
  };
  const std::vector<Record>& history() const { return _history; }
  // Time of the last trigger of that id, or a negative value when never set.
  float LastTriggerTime(int id) const;

  // ---- the pose, for the renderer (all fractions in [0, 1]) ----
  State state() const { return _state; }
  float runCycle() const { return _runCycle; }        // phase of the stride, wraps 1 -> 0
  float runBlend() const { return _runBlend; }        // 0 standing .. 1 running, eased
  float fallAmount() const { return _fallAmount; }    // 0 upright .. 1 lying (Death)
  float strikePhase() const { return _strikePhase; }  // 0 rest, rises and falls once per "Hit"
  float hitWeight() const { return GetLayerWeight(1); }
  float openAmount() const { return _openAmount; }  // gate: 0 closed .. 1 open

  void Awake();
  void LateUpdate();
  // Advances the machine by `dt` seconds of animation time (LateUpdate passes frame time × speed).
  void Advance(float dt);

  // Timing of the procedural clips, seconds of animation time.
  static constexpr float kStrideSeconds = 0.6f;
  static constexpr float kFallSeconds = 0.6f;
  static constexpr float kStrikeSeconds = 0.45f;
  static constexpr float kOpenSeconds = 1.2f;
  static constexpr float kBlendRate = 8.0f;  // run blend per second

  float _speed = 1.0f;
  std::vector<Record> _history;
  std::unordered_map<int, bool> _bools;
  std::vector<int> _triggers;  // pending, in the order set (each once)
  std::unordered_map<int, float> _lastTrigger;
  std::vector<float> _layerWeights;
  State _state = State::Idle;
  float _runCycle = 0;
  float _runBlend = 0;
  float _fallAmount = 0;
  float _strikePhase = 0;
  float _strikeTime = -1;  // < 0: no strike playing
  float _openAmount = 0;

 private:
  void EnsureLayers();
  void Enter(State s);
};

}  // namespace fb

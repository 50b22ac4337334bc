#pragma once
// Animator: parameters of an animation state machine, by the id of their name.
//
// Triggers, booleans, layer weights and playback speed drive the procedural poses of the
// primitive models (engine/render draws them). Headless it still runs and keeps a record of
// every parameter set, with the game time, so that tests can see what the game asked for.
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"

namespace fb {

class Animator : public Behaviour {
 public:
  enum class Model { Character, Gate, None };
  Model model = Model::Character;

  // The id of a parameter name (a stable hash: the same name gives the same id everywhere).
  static int StringToHash(const std::string& name);

  void SetTrigger(int id);
  void ResetTrigger(int id);
  void SetBool(int id, bool value);
  bool GetBool(int id) const;
  // Index of the layer of that name ("Base" is 0, "Hit" is 1 on characters); -1 when none.
  int GetLayerIndex(const std::string& name) const;
  void SetLayerWeight(int layer, float weight);
  float GetLayerWeight(int layer) const;
  float speed() const { return _speed; }
  void SetSpeed(float s) { _speed = s; }

  // What was set, in order (triggers, bools, layer weights, speed).
  struct Record {
    enum Kind { Trigger, Bool, LayerWeight, Speed } kind;
    int id;          // parameter id, or the layer index
    float value;     // bool as 0/1, weight or speed
    float time;      // Time::time when set
  };
  const std::vector<Record>& history() const { return _history; }
  // Time of the last trigger of that id, or a negative value when never set.
  float LastTriggerTime(int id) const;

  float _speed = 1.0f;
  std::vector<Record> _history;
};

}  // namespace fb

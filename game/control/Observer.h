#pragma once
// Observer: a spectator view that cycles through the match's kids and hovers 5 units above the
// one watched; its camera is off while no kid is selected.
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"

namespace fb {

class Camera;

class Observer : public Behaviour {
 public:
  Ref<Camera> cam;
  int ind = -1;            // index into GameController::kids; -1: none
  Ref<GameObject> target;  // the watched kid's object

  // none -> kid 0 -> ... -> last kid -> none, and back again.
  void Next();
  void Prev();

  void Update();
};

}  // namespace fb

#pragma once
// DealyedActivation: hides the direct children of its object on start, then switches them back
// on in random order, one batch after each wait of `delay` seconds.
//
// The batch size is fixed once, from the frame time of the starting frame: 200 x round(delay /
// frame time) (halves to even), at least 1. Each child switched on re-seeds the shared random
// generator with its seed + 1. Deactivating or destroying the object ends the run; children
// still hidden then stay hidden.
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/seq/Sequence.h"

namespace fb {

class DealyedActivation : public Behaviour {
 public:
  float delay = 0.0f;                   // seconds
  std::vector<Ref<GameObject>> childs;  // children still waiting, made on start

  void Start();
  Sequence Enable();

  // The batch size for a delay and a frame time (seconds).
  static int Iterations(float delay, float frameTime);
};

}  // namespace fb

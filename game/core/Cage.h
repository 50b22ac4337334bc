#pragma once
// Cage: one cage of the map. Its own position is where the HUD cage ring is shown.
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"

namespace fb {

class Cage : public Behaviour {
 public:
  bool isFull = false;              // a kid is held here (hidden from the editor)
  Ref<GameObject> posToplaceChild;  // where a caught kid is put
  Ref<GameObject> pointSpawnKids;   // where the kid is set down when released
};

}  // namespace fb

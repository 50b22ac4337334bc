#pragma once
// Goal: an exit. Dormant until activated after the fourth repair; kids waiting within 1.2 units
// run down its opening time, and any kid within 0.4 of exitPoint escapes.
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"

namespace fb {

class Character;
class FillingRegion;

class Goal : public Behaviour {
 public:
  static constexpr float kEscapeDistance = 0.4f;  // to exitPoint, inclusive
  static constexpr float kOpenScore = 150.0f;

  Ref<FillingRegion> fillingRegion;  // ring showing the remaining opening time
  float openTime = 5.0f;             // seconds of kid presence to open
  float openTimer = 0.0f;            // accumulated presence; never decreases
  std::vector<Ref<Character>> kids;  // kids counting toward the opening
  float activateDistance = 1.2f;     // fixed; not set from the scene
  Ref<GameObject> exitPoint;
  Ref<GameObject> maniacBlock;  // activated together with the exit
  bool active = false;
  std::vector<Ref<GameObject>> entered;   // kids' objects in range at the last check
  std::vector<Ref<GameObject>> tempList;  // scratch: kids' objects in range this frame

  // Switches the exit on, with its block and ring.
  void Activate();
  void OnEnter(GameObject* other);
  void OnExit(GameObject* other);

  void Update();
};

}  // namespace fb

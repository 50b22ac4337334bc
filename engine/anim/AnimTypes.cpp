#include "engine/anim/AnimTypes.h"

#include "engine/anim/Animator.h"
#include "engine/serial/Registry.h"

namespace fb {

void RegisterAnimTypes() {
  Register<Animator>("Animator")
      .Field("model", &Animator::model)
      .EnumNames({"Character", "Gate", "None"})
      .Tooltip("Which procedural model the parameters drive")
      .Field("speed", &Animator::_speed)
      .Range(0, 10)
      .Tooltip("Playback speed multiplier")
      .Field("onOpened", &Animator::onOpened)
      .Tooltip("Gate: runs once when the opening swing completes");
}

}  // namespace fb

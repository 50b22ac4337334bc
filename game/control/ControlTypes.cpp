#include "game/control/ControlTypes.h"

#include "engine/camera/Camera.h"
#include "engine/serial/Registry.h"
#include "game/control/Billboard.h"
#include "game/control/CameraFollow.h"
#include "game/control/Observer.h"
#include "game/control/UserInput.h"
#include "game/core/Character.h"

namespace fb {

void RegisterControlTypes() {
  Register<UserInput>("UserInput")
      .Field("mouseStartPositionMouse", &UserInput::mouseStartPositionMouse)
      .Hidden()
      .Field("character", &UserInput::character);

  Register<CameraFollow>("CameraFollow")
      .Field("target", &CameraFollow::target)
      .Field("offset", &CameraFollow::offset)
      .Field("rotation", &CameraFollow::rotation)
      .Field("updateY", &CameraFollow::updateY)
      .Field("updateZ", &CameraFollow::updateZ)
      .Field("lerpOn", &CameraFollow::lerpOn)
      .Field("lerpSpeed", &CameraFollow::lerpSpeed)
      .Method("Adapt", &CameraFollow::Adapt);

  Register<Observer>("Observer")
      .Field("cam", &Observer::cam)
      .Field("ind", &Observer::ind)
      .Hidden()
      .Field("target", &Observer::target)
      .Method("Next", &Observer::Next)
      .Method("Prev", &Observer::Prev);

  Register<Billboard>("Billboard").Field("cam", &Billboard::cam).Hidden();
}

}  // namespace fb

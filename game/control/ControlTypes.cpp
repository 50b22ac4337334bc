#include "game/control/ControlTypes.h"

#include "engine/camera/Camera.h"
#include "engine/serial/Registry.h"
#include "game/control/Billboard.h"
#include "game/control/CameraFollow.h"
#include "game/control/CameraFraming.h"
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
      .Field("framing", &CameraFollow::framing)
      .Tooltip("Fits the view to the screen's shape and keeps it over the field")
      .Method("Adapt", &CameraFollow::Adapt);

  Register<CameraFraming>("CameraFraming")
      .Field("fieldOfView", &CameraFraming::fieldOfView)
      .Range(1, 170)
      .Tooltip("Vertical field of view at the reference aspect, degrees")
      .Field("fieldMin", &CameraFraming::fieldMin)
      .Tooltip("The field's lowest x and z, world units")
      .Field("fieldMax", &CameraFraming::fieldMax)
      .Tooltip("The field's highest x and z, world units")
      .Field("referenceAspect", &CameraFraming::referenceAspect)
      .Range(0.1f, 10)
      .Tooltip("Wider screens see no more to the sides than this aspect")
      .Field("minHorizontalDegrees", &CameraFraming::minHorizontalDegrees)
      .Range(1, 170)
      .Tooltip("Narrower screens look taller and steeper instead")
      .Field("keepIn", &CameraFraming::keepIn)
      .Range(0, 0.45f)
      .Tooltip("How far in from the picture's edges the target stays");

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
